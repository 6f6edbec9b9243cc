# Shared helpers of the set-up and site scripts. Sourced, not run.
#
# The scripts work from the source tree and installed alike: they sit in
# scripts/ beside schema/ in both (installed: /usr/share/folio), and a
# command linked to them (/usr/sbin/folio-backup) is followed to its file.

FOLIO_ROOT="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
FOLIO_SCHEMA="$FOLIO_ROOT/schema/biblioteca.sql"
FIREBIRD_DATA_DIR=/var/lib/firebird/3.0/data
FIREBIRD_CONF_DIR=/etc/firebird/3.0
FIREBIRD_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
# The lock folder of the Firebird server the desks use (Debian's default);
# FOLIO_FIREBIRD_LOCK_DIR names another for a server started with its own.
FIREBIRD_LOCK_DIR="${FOLIO_FIREBIRD_LOCK_DIR:-/tmp/firebird}"
FOLIO_DB_FILE_DEFAULT="$FIREBIRD_DATA_DIR/biblioteca.fdb"

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# The site's settings, shared with the socket server's service: the file
# FOLIO_SETTINGS_FILE (default /etc/folio/folio.env), one FOLIO_...=value a
# line, as systemd's EnvironmentFile= reads it. It may hold the database
# password, so it must belong to root and be readable by nobody else. It is
# read, never run; a variable already set in the environment wins. Only the
# site scripts read it (they set site_script=true before sourcing this file).
load_site_settings() {
  local file="${FOLIO_SETTINGS_FILE:-/etc/folio/folio.env}" line name value
  [ -e "$file" ] || return 0
  if [ "$(stat -L -c '%u' "$file")" != 0 ] || [ $(("0$(stat -L -c '%a' "$file")" & 077)) -ne 0 ]; then
    die "the settings file $file must belong to root with mode 0600 (it may hold the password)"
  fi
  if [ ! -r "$file" ]; then
    say "the site settings $file are readable by root only; run as root (sudo) to use them"
    return 0
  fi
  while IFS= read -r line || [ -n "$line" ]; do
    [[ "$line" =~ ^[[:space:]]*(FOLIO_[A-Z_]+)=(.*)$ ]] || continue
    name=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    if [[ "$value" =~ ^\"(.*)\"$ ]] || [[ "$value" =~ ^\'(.*)\'$ ]]; then
      value=${BASH_REMATCH[1]}
    fi
    if [ -z "${!name+set}" ]; then
      export "$name=$value"
    fi
  done <"$file"
}
if [ "${site_script:-false}" = true ]; then
  load_site_settings
fi

# The file of the database BIBLIOTECA, the one the alias names.
FOLIO_DB_FILE="${FOLIO_DB_FILE:-$FOLIO_DB_FILE_DEFAULT}"
# Seconds a Firebird tool may take to attach and answer before the script
# gives up on it; backups and restores have a limit of their own.
FOLIO_FIREBIRD_TIMEOUT="${FOLIO_FIREBIRD_TIMEOUT:-60}"

# Runs a command as root: directly when we are root, through sudo otherwise
# (which keeps the Firebird tools' user, password and lock folder of the
# environment, so that no password goes on a command line).
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo --preserve-env=ISC_USER,ISC_PASSWORD,FIREBIRD_LOCK "$@"
  else
    die "this step needs root: run as root or install sudo ($*)"
  fi
}

# fb_limited SECONDS COMMAND...: runs a Firebird tool or a server start with a
# time limit. When the limit passes, the command is asked to end (SIGTERM),
# and killed only if it is still there 5 seconds later; the script then ends
# with a message that Firebird did not answer. Otherwise the command's own
# status is answered. COMMAND may begin with as_root. No password is ever
# part of COMMAND.
fb_limited() {
  local status=0
  fb_run_limited "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fb_not_answered "$@"
  fi
  return "$status"
}
# The same, answering 124 or 137 at the time limit instead of ending the script.
fb_run_limited() {
  local limit=$1 run=()
  shift
  if [ "$1" = as_root ]; then
    run=(as_root)
    shift
  fi
  "${run[@]}" timeout --kill-after=5 "$limit" "$@"
}
# fb_not_answered SECONDS COMMAND...: ends the script: COMMAND was stopped at its limit.
fb_not_answered() {
  local limit=$1 tool
  shift
  tool=$(printf '%s\n' "$@" | grep -m1 -E '(isql-fb|gbak|gfix|fbsvcmgr|firebird)' || printf '%s' "$1")
  die "Firebird did not answer within $limit seconds ($(basename "$tool") was stopped). Is the Firebird \
server running (sudo systemctl start firebird3.0; scripts/firebird-server.sh in the source tree)? \
Does another program hold the database? 'folio-check' (scripts/folio-check.sh in the source tree) \
says what does not answer, and how to mend it. The limits are the settings FOLIO_FIREBIRD_TIMEOUT and, for a backup or a restore, FOLIO_BACKUP_TIMEOUT."
}

# The processes of the Firebird server running on this machine on the lock
# folder FIREBIRD_LOCK_DIR, one a line (none when it is stopped). Another
# instance, on a lock folder and port of its own, is not that server.
firebird_server_pids() {
  local pid lock
  for pid in $(pgrep -x firebird 2>/dev/null); do
    # A process that has ended and waits to be reaped runs nothing.
    [ "$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$pid/stat" 2>/dev/null)" != Z ] || continue
    [ -e "/proc/$pid" ] || continue
    lock=$(as_root cat "/proc/$pid/environ" 2>/dev/null | tr '\0' '\n' | sed -n 's/^FIREBIRD_LOCK=//p' | tail -n 1)
    lock=${lock:-/tmp/firebird}
    if [ "${lock%/}" = "${FIREBIRD_LOCK_DIR%/}" ]; then
      printf '%s\n' "$pid"
    fi
  done
}
firebird_server_running() { [ -n "$(firebird_server_pids)" ]; }

# stale_firebird_pids: those of the server's processes that still run on a C
# library the system has replaced since they started (its mapping of libc is
# marked "(deleted)"). Such a server must be restarted: a libc update changes
# the layout of what it shares with the other processes of its lock folder,
# and a Firebird tool started now can hang on it, and with it every
# connection to the server.
stale_firebird_pids() {
  local pid
  for pid in $(firebird_server_pids); do
    if as_root grep -qE '/libc([.-][^/]*)?\.so[^/]* \(deleted\)$' "/proc/$pid/maps" 2>/dev/null; then
      printf '%s\n' "$pid"
    fi
  done
}

# refuse_stale_firebird: ends the script, saying what to do, when the running
# Firebird server is stale (above); nothing has been touched then.
refuse_stale_firebird() {
  local stale
  stale=$(stale_firebird_pids)
  [ -z "$stale" ] && return 0
  die "the Firebird server (process $(paste -sd ' ' <<<"$stale")) still runs on the C library that a \
system update replaced, so it must be restarted before anything else uses it; nothing was done. When no \
desk works: sudo systemctl restart firebird3.0 (on a site, Debian's needrestart does it after each \
update), then run this again"
}

# fb_embedded SECONDS TOOL ARGUMENTS...: a Firebird tool on the embedded
# engine, as root, with a lock folder of its own, made for this one run and
# removed after it: the embedded engine of a site script never shares the
# lock folder of a Firebird server (or of anyone else's engine), so that a
# tool that hangs or is stopped holds nothing another process waits for. No
# password: the user name only names the owner. Only used when no server
# runs; while one runs, databases go through it (fb_on below).
fb_embedded() {
  local limit=$1 lock status=0
  shift
  lock=$(as_root mktemp -d "${TMPDIR:-/tmp}/folio-fblock.XXXXXX") ||
    die "cannot make a lock folder for Firebird's embedded engine"
  ISC_USER=SYSDBA FIREBIRD_LOCK="$lock" fb_run_limited "$limit" as_root env -u ISC_PASSWORD "$@" || status=$?
  as_root rm -rf "$lock"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fb_not_answered "$limit" "$@"
  fi
  return "$status"
}

# fb_on SECONDS FILE TOOL ARGUMENTS...: runs the Firebird tool on the
# database FILE, which goes where an argument {} stands. While a Firebird
# server runs on this machine, the tool reaches the file through it
# (localhost:FILE, as FOLIO_DB_USER with the site's database password in the
# tool's environment, never on its command line); otherwise with the
# embedded engine and a lock folder of its own (fb_embedded).
fb_on() {
  local limit=$1 file=$2 argument arguments=() target password=""
  shift 2
  if firebird_server_running; then
    target="localhost:$file"
    password=$(db_password) || exit 1
  else
    target=$file
  fi
  for argument in "$@"; do
    if [ "$argument" = "{}" ]; then
      arguments+=("$target")
    else
      arguments+=("$argument")
    fi
  done
  if [ -n "$password" ]; then
    ISC_USER="${FOLIO_DB_USER:-SYSDBA}" ISC_PASSWORD="$password" fb_limited "$limit" as_root "${arguments[@]}"
  else
    fb_embedded "$limit" "${arguments[@]}"
  fi
}

# The password that earlier versions built in. It is never a default any
# more; a server that listens beyond this machine refuses it (see
# refuse_old_default).
FOLIO_OLD_DEFAULT_PASSWORD=quillpond
# The SYSDBA password the package generates at install, readable by root only.
FOLIO_SYSDBA_PASSWORD_FILE=/etc/folio/sysdba.password

# Whether the Firebird server of DATABASE ("host:path", or a local path or
# alias) listens beyond this machine's loopback: a database on another host,
# or a local server whose RemoteBindAddress is not a loopback address (empty
# or unset: every address).
listens_beyond_loopback() {
  local database=$1 host bind
  case "$database" in
    *:*) host=${database%%:*}; host=${host%%/*} ;;
    *) host=localhost ;;
  esac
  case "$host" in
    localhost | 127.* | ::1 | "[::1]") ;;
    *) return 0 ;;
  esac
  bind=$(sed -n 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p' \
    "$FIREBIRD_CONF_DIR/firebird.conf" 2>/dev/null | tail -n 1)
  case "$bind" in
    localhost | 127.* | ::1) return 1 ;;
    *) return 0 ;;
  esac
}

# refuse_old_default PASSWORD DATABASE: ends the script when PASSWORD is the
# old built-in one and DATABASE's server listens beyond this machine.
refuse_old_default() {
  if [ "$1" = "$FOLIO_OLD_DEFAULT_PASSWORD" ] && listens_beyond_loopback "$2"; then
    die "the password is the old built-in default, on a Firebird server that listens beyond this \
machine: anyone on the network could use it. Change it on the database machine with \
'sudo folio-sysdba-password --new' (scripts/sysdba-password.sh --new in the source tree), which \
writes a new one into $FOLIO_SYSDBA_PASSWORD_FILE; then give each librarian a user of their own"
  fi
}

# The database password for a Firebird server: FOLIO_DB_PASSWORD_FILE names a
# file that only its owner may read, else FOLIO_DB_PASSWORD, else the SYSDBA
# password the package generated (root's). There is no built-in default. It
# is handed to Firebird's tools as ISC_PASSWORD in their environment, never
# on a command line.
# password_from_file FILE: the first line of FILE, a file that only its
# owner may read; ends the script, saying why, otherwise.
password_from_file() {
  local file=$1
  [ -f "$file" ] || die "the password file $file is not a file"
  [ -r "$file" ] || die "the password file $file is readable by root only; run as root (sudo)"
  case "$(stat -c %a "$file")" in
    400 | 600) ;;
    *) die "the password file $file may be read by others; chmod 600 it" ;;
  esac
  head -n 1 "$file"
}

db_password() {
  local file=${FOLIO_DB_PASSWORD_FILE:-} password
  if [ -z "$file" ] && [ -z "${FOLIO_DB_PASSWORD:-}" ] && [ -e "$FOLIO_SYSDBA_PASSWORD_FILE" ]; then
    file=$FOLIO_SYSDBA_PASSWORD_FILE
  fi
  if [ -n "$file" ]; then
    password=$(password_from_file "$file") || exit 1
  elif [ -n "${FOLIO_DB_PASSWORD:-}" ]; then
    password=$FOLIO_DB_PASSWORD
  elif password=$(debian_sysdba_password) && [ -n "$password" ]; then
    :
  else
    die "no database password: set FOLIO_DB_PASSWORD_FILE (a file of mode 0600) or FOLIO_DB_PASSWORD \
(in /etc/folio/folio.env), or create $FOLIO_SYSDBA_PASSWORD_FILE with 'sudo folio-sysdba-password'"
  fi
  refuse_old_default "$password" "${FOLIO_DATABASE:-localhost:BIBLIOTECA}"
  printf '%s\n' "$password"
}

# The SYSDBA password that Debian's firebird3.0-server generated at its
# install and keeps in its own root-only file (ISC_PASSWORD=...): on a fresh
# machine, before any site password was made, the one password the running
# server knows. Empty when the file is missing or not readable.
FIREBIRD_DEBIAN_PASSWORD_FILE="${FIREBIRD_DEBIAN_PASSWORD_FILE:-$FIREBIRD_CONF_DIR/SYSDBA.password}"
debian_sysdba_password() {
  [ -r "$FIREBIRD_DEBIAN_PASSWORD_FILE" ] || return 1
  sed -n 's/^ISC_PASSWORD=//p' "$FIREBIRD_DEBIAN_PASSWORD_FILE" | tail -n 1 | sed 's/^"\(.*\)"$/\1/'
}

# Keeps Debian's file in step with a password just set, as its own comment
# asks of whoever changes the password, so that the package's maintenance
# scripts and the fallback above never hold a stale one.
sync_debian_sysdba_password() {
  local file=$FIREBIRD_DEBIAN_PASSWORD_FILE new
  as_root test -f "$file" || return 0
  new=$(as_root mktemp "$file.XXXXXX") || return 0
  as_root chmod 0600 "$new"
  { as_root grep -v '^ISC_PASSWORD=' "$file" || true; printf 'ISC_PASSWORD=%s\n' "$1"; } |
    as_root tee "$new" >/dev/null && as_root mv -f "$new" "$file" || as_root rm -f "$new"
}

# set_sysdba_password PASSWORD: sets SYSDBA's password on the Firebird server
# of this machine. The server is stopped meanwhile (the password is set
# through the embedded engine on the security database, with a lock folder of
# its own) and started again.
set_sysdba_password() {
  local sql
  if pidof firebird >/dev/null 2>&1; then
    fb_limited "$FOLIO_FIREBIRD_TIMEOUT" as_root /etc/init.d/firebird3.0 stop >/dev/null
  fi
  say "setting the SYSDBA password of the Firebird server"
  sql=$(mktemp)
  chmod 0600 "$sql"
  printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s';\nCOMMIT;\n" "${1//\'/\'\'}" >"$sql"
  fb_embedded "$FOLIO_FIREBIRD_TIMEOUT" isql-fb -q -b -i "$sql" "$FIREBIRD_SECURITY_DB" ||
    { rm -f "$sql"; die "the SYSDBA password could not be set"; }
  rm -f "$sql"
  sync_debian_sysdba_password "$1"
  say "starting the Firebird server"
  fb_limited "$FOLIO_FIREBIRD_TIMEOUT" as_root /etc/init.d/firebird3.0 start >/dev/null
}

# isql_on FILE [OPTIONS...]: isql-fb on the database FILE, the script on
# standard input: through the running Firebird server, or with the embedded
# engine and a lock folder of its own when none runs (fb_on).
isql_on() {
  local file=$1
  shift
  fb_on "$FOLIO_FIREBIRD_TIMEOUT" "$file" isql-fb -q -b "$@" {}
}

# schema_objects [KINDS]: the objects of the kinds (a pattern, default
# tables and generators) that the schema script creates, one name a line.
schema_objects() {
  grep -oiE "^[[:space:]]*CREATE[[:space:]]+(${1:-TABLE|GENERATOR|SEQUENCE})[[:space:]]+[A-Za-z0-9_\$]+" "$FOLIO_SCHEMA" |
    awk '{ print toupper($3) }' | sort -u
}

# check_database FILE: is FILE a usable BIBLIOTECA? Answers 0 when it is (or
# when another engine has it open, so that it cannot be looked at now: then
# it is in use as a database); otherwise prints what is wrong and how to mend
# it, and answers 1. It only reads the file, through the running Firebird
# server when there is one.
check_database() {
  local file=$1 size output missing keep="It may hold data, so it is left as it is."
  if ! as_root test -f "$file"; then
    printf '%s is not a file.\n' "$file" >&2
    return 1
  fi
  size=$(as_root stat -c %s "$file")
  if [ "$size" -eq 0 ]; then
    printf '%s is empty (0 bytes), most likely left by an interrupted creation; it holds no data.\n' "$file" >&2
    printf 'Mend: remove it (sudo rm %q) and run again: the database is created anew.\n' "$file" >&2
    return 1
  fi
  if ! output=$(isql_on "$file" 2>&1 <<'SQL'
SET HEADING OFF;
SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0
UNION ALL
SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SQL
  ); then
    if grep -q 'already opened with engine instance' <<<"$output"; then
      say "$file is open in another Firebird engine (a running ServerFolio or the Firebird server); not checked now"
      return 0
    fi
    printf '%s is not a usable Firebird database. Firebird says:\n%s\n' "$file" "$(sed 's/^/  /' <<<"$output")" >&2
    printf '%s\nMend: move it away (sudo mv %q %q) and run again to create an empty database,\n' \
      "$keep" "$file" "$file.broken" >&2
    printf 'or restore the last backup (scripts/restore.sh FILE, see README "Backups").\n' >&2
    return 1
  fi
  missing=$(comm -23 <(schema_objects) <(awk 'NF { print toupper($1) }' <<<"$output" | sort -u))
  if [ -n "$missing" ]; then
    printf '%s is a Firebird database, but not a whole BIBLIOTECA: it lacks %s.\n' "$file" "$(paste -sd ' ' <<<"$missing")" >&2
    printf '%s\nMend: if it belongs to something else, set FOLIO_DB_FILE (and the alias BIBLIOTECA) to the right file;\n' "$keep" >&2
    printf 'otherwise move it away (sudo mv %q %q) and run again to create the database, or restore the last backup.\n' \
      "$file" "$file.broken" >&2
    return 1
  fi
  return 0
}

# The migrations of the schema (schema/migrations/NNN-name.sql), in the order
# of their versions, one path a line. Each is applied once to every database:
# a new one gets them all right after the schema script, an existing one the
# ones that its table FOLIO_VERSAO does not record (upgrade_database).
migration_files() {
  find "$FOLIO_ROOT/schema/migrations" -maxdepth 1 -name '[0-9]*-*.sql' -printf '%f\n' | sort -n |
    sed "s|^|$FOLIO_ROOT/schema/migrations/|"
}
migration_version() {
  local stem
  stem=$(basename "$1")
  printf '%d\n' "$((10#${stem%%-*}))"
}
# migration_sql FILE: the migration's script, then the row that records it,
# committed with it.
migration_sql() {
  local stem
  stem=$(basename "$1" .sql)
  cat "$1"
  printf "\nINSERT INTO FOLIO_VERSAO (VERSAO, NOME) VALUES (%d, '%s');\nCOMMIT;\n" \
    "$(migration_version "$1")" "${stem#*-}"
}

# upgrade_database FILE: applies to the database FILE, in order, each
# migration that it does not record yet. Stops at the first one that fails,
# saying which and why; the ones applied before it stay.
upgrade_database() {
  local file=$1 output applied migration version
  output=$(isql_on "$file" <<'SQL'
SET HEADING OFF;
SELECT 'VERSION ' || VERSAO FROM FOLIO_VERSAO;
SQL
  ) || output=""
  applied=$(awk '$1 == "VERSION" { print $2 }' <<<"$output")
  while IFS= read -r migration; do
    version=$(migration_version "$migration")
    grep -qx "$version" <<<"$applied" && continue
    say "upgrading BIBLIOTECA: $(basename "$migration")"
    if ! output=$(migration_sql "$migration" | isql_on "$file" 2>&1); then
      printf '%s\n' "$output" >&2
      die "the migration $(basename "$migration") failed on $file (see above); the migrations before it are in"
    fi
  done < <(migration_files)
}

# ServerFolio's own Firebird user, which holds the desk's roles and opens the
# desks' attachments; its password lives in a file only root reads (the
# socket server's unit hands it to the service as a credential).
FOLIO_SERVICE_USER_DEFAULT=FOLIO_SERVIDOR
FOLIO_SERVICE_PASSWORD_FILE_DEFAULT=/etc/folio/service.password
# service_user: FOLIO_SERVICE_USER (or its default), checked, in capitals.
service_user() {
  local name=${FOLIO_SERVICE_USER:-$FOLIO_SERVICE_USER_DEFAULT}
  name=${name^^}
  [[ "$name" =~ ^[A-Z][A-Z0-9_]{0,30}$ ]] ||
    die "FOLIO_SERVICE_USER '$name' will not do: up to 31 letters without accents, digits and '_', starting with a letter"
  [ "$name" != SYSDBA ] || die "FOLIO_SERVICE_USER cannot be SYSDBA"
  printf '%s\n' "$name"
}
# service_roles_sql NAME: the statements that give ServerFolio's user NAME the
# desk's roles, once the database keeps the librarians' roles apart
# (FOLIO_USUARIO, migration 085; before it, a user granted the roles would be
# taken for a librarian and moved). NAME is never a desk user itself.
service_roles_sql() {
  local name=$1
  cat <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'FOLIO_USUARIO')) THEN
  BEGIN
    EXECUTE STATEMENT 'GRANT BALCAO TO "$name"';
    EXECUTE STATEMENT 'GRANT ACERVO TO "$name"';
    EXECUTE STATEMENT 'GRANT "ADMIN" TO "$name"';
    IF (EXISTS (SELECT 1 FROM RDB\$ROLES WHERE RDB\$ROLE_NAME = 'LEITOR_WEB')) THEN
      EXECUTE STATEMENT 'GRANT LEITOR_WEB TO "$name"';
    EXECUTE STATEMENT 'DELETE FROM FOLIO_USUARIO WHERE USUARIO = ''$name''';
  END
END^
SET TERM ; ^
COMMIT;
SQL
}
# grant_service_roles FILE: grants the desk's roles to ServerFolio's user in
# the database FILE (again: a grant that exists stays as it is). The user
# itself is made by create-service-user.sh.
grant_service_roles() {
  local file=$1 name output
  name=$(service_user)
  if ! output=$(service_roles_sql "$name" | isql_on "$file"); then
    printf '%s\n' "$output" >&2
    die "the desk's roles could not be granted to $name on $file (see above)"
  fi
}

# The alias BIBLIOTECA resolves through Firebird's own databases.conf; it is
# added when missing, naming the database file.
ensure_database_alias() {
  if ! grep -Eq '^[[:space:]]*BIBLIOTECA[[:space:]]*=' "$FIREBIRD_CONF_DIR/databases.conf"; then
    say "adding the alias BIBLIOTECA to $FIREBIRD_CONF_DIR/databases.conf"
    printf '\n# The lending desk\nBIBLIOTECA = %s\n' "$FOLIO_DB_FILE" | as_root tee -a "$FIREBIRD_CONF_DIR/databases.conf" >/dev/null
  fi
}

# Installs those of the Debian packages named that are not installed yet.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# create_firebird_user NAME ROLE WHAT: makes the Firebird user NAME (SRP) and
# its FOLIO_USUARIO row with the role ROLE, audited, in one transaction, as
# SYSDBA; WHAT names what the user is for in the refusals. The password comes
# from FOLIO_NEW_PASSWORD_FILE (mode 0600) or is asked twice on the terminal;
# it goes to isql-fb on its standard input, never on a command line. Sets
# $name to the name as Firebird keeps it.
create_firebird_user() {
  local password again output sysdba_password role=$2 what=$3
  name=${1^^}
  [[ "$name" =~ ^[A-Z][A-Z0-9_]{0,30}$ ]] ||
    die "the name '$1' will not do: up to 31 letters without accents, digits and '_', starting with a letter"
  [ "$name" != SYSDBA ] || die "SYSDBA is no user of $what"
  if [ -n "${FOLIO_NEW_PASSWORD_FILE:-}" ]; then
    password=$(password_from_file "$FOLIO_NEW_PASSWORD_FILE")
  elif [ -t 0 ]; then
    read -rsp "Password for $name: " password
    printf '\n'
    read -rsp "The same password again: " again
    printf '\n'
    [ "$password" = "$again" ] || die "the two passwords differ"
  else
    die "no terminal to ask the password on: set FOLIO_NEW_PASSWORD_FILE to a file of mode 0600 holding it"
  fi
  # The desk's own rule for passwords: the characters of a keyboard without
  # accents, which are the same bytes in every character set.
  [ "${#password}" -ge 6 ] && [ "${#password}" -le 64 ] || die "the password must have 6 to 64 characters"
  local LC_ALL=C
  [[ "$password" =~ ^[\ -~]+$ ]] || die "the password may hold letters without accents, digits and the keyboard's signs only"

  refuse_stale_firebird
  database=${FOLIO_DATABASE:-localhost:BIBLIOTECA}
  sysdba_password=$(db_password)
  output=$(fb_limited "$FOLIO_FIREBIRD_TIMEOUT" env ISC_USER=SYSDBA ISC_PASSWORD="$sysdba_password" \
    isql-fb -q -b "$database" 2>&1 <<SQL
SET AUTODDL OFF;
CREATE USER "$name" PASSWORD '${password//\'/\'\'}' USING PLUGIN Srp;
INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) VALUES ('$name', '$role', 'S');
INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE) VALUES ('USUARIO', 'USUARIOS', '$name criado, papel $role');
COMMIT;
SQL
  ) || die "$name was not created: $(grep -v '^$' <<<"$output" | tail -n 3 | tr '\n' ' ')"
}
