#!/usr/bin/env bash
# No built-in password: the site scripts have no default one, and the old
# default is refused wherever the Firebird server listens beyond this
# machine, with how to change it. The Firebird configuration is a scratch
# copy; the shared server's password is never changed here, so
# sysdba-password.sh (which sets it) is not run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

conf="$scratch/conf"
mkdir "$conf"

# refused PASSWORD DATABASE BIND: whether refuse_old_default ends the
# script, with RemoteBindAddress set to BIND ("-" leaves it unset).
refused() {
  if [ "$3" = - ]; then
    printf '#RemoteBindAddress = localhost\n' >"$conf/firebird.conf"
  else
    printf 'RemoteBindAddress = %s\n' "$3" >"$conf/firebird.conf"
  fi
  ! (
    source "$SCRIPTS/common.sh"
    FIREBIRD_CONF_DIR=$conf
    refuse_old_default "$1" "$2"
  ) >"$scratch/out" 2>&1
}

case_begin "the old default password"
check "refused for a database on another host" refused quillpond dbhost:BIBLIOTECA localhost
check "refused for a host given with its port" refused quillpond dbhost/3051:BIBLIOTECA localhost
check "the refusal says how to change it" contains "$scratch/out" "sudo folio-sysdba-password --new"
check "refused on a local server that listens on every address" refused quillpond localhost:BIBLIOTECA ""
check "refused on a local server whose address is unset" refused quillpond localhost:BIBLIOTECA -
check "refused on a local server bound to its network address" refused quillpond BIBLIOTECA 192.0.2.7
check "taken on a server bound to localhost (the tests' server)" fails refused quillpond localhost:BIBLIOTECA localhost
check "taken on a server bound to 127.0.0.1" fails refused quillpond 127.0.0.1:/x.fdb 127.0.0.1
check "another password is taken on another host" fails refused 'S3nh4-d0-s1t1o' dbhost:BIBLIOTECA localhost

case_begin "no default password in the site scripts"
check "backup.sh refuses the old default for a remote database" \
  fails quietly env FOLIO_DATABASE=dbhost:BIBLIOTECA FOLIO_DB_PASSWORD=quillpond \
  FOLIO_BACKUP_DIR="$scratch/backups" bash "$SCRIPTS/backup.sh"
check "and says how to change it" contains "$scratch/out" "folio-sysdba-password --new"
if [ ! -e /etc/folio/sysdba.password ]; then
  check "backup.sh without any password says where one goes" \
    fails quietly env -u FOLIO_DB_PASSWORD FOLIO_DATABASE=localhost:BIBLIOTECA \
    FIREBIRD_DEBIAN_PASSWORD_FILE="$scratch/none" FOLIO_BACKUP_DIR="$scratch/backups" bash "$SCRIPTS/backup.sh"
  check "naming the settings" contains "$scratch/out" "no database password: set FOLIO_DB_PASSWORD_FILE"
fi
check "no program or script of the package holds the old default" \
  fails grep -rlE --exclude=Settings.cpp 'quillpond' "$FOLIO_ROOT/server" "$FOLIO_ROOT/client" "$FOLIO_ROOT/platform" \
  "$FOLIO_ROOT/packaging" "$SCRIPTS/backup.sh" "$SCRIPTS/restore.sh" "$SCRIPTS/create-database.sh"

# On a fresh machine the one password the running server knows is the one
# Debian's package generated into its own file; a password set later is
# written back there, the file's comments and mode kept.
debian="$scratch/SYSDBA.password"
printf '# Password for firebird SYSDBA user\nISC_USER=sysdba\nISC_PASSWORD=g3r4d0\n' >"$debian"
chmod 0600 "$debian"
found_password() {
  [ "$(env -u FOLIO_DB_PASSWORD -u FOLIO_DB_PASSWORD_FILE FIREBIRD_DEBIAN_PASSWORD_FILE="$debian" \
    bash -c 'source "$1/common.sh"; FOLIO_SYSDBA_PASSWORD_FILE=/nonexistent; db_password' _ "$SCRIPTS")" = "$1" ]
}
case_begin "Debian's SYSDBA.password"
check "read when no other password is set" found_password g3r4d0
check "FOLIO_DB_PASSWORD still comes first" \
  test "$(FOLIO_DB_PASSWORD=outra FIREBIRD_DEBIAN_PASSWORD_FILE="$debian" \
    bash -c 'source "$1/common.sh"; FOLIO_SYSDBA_PASSWORD_FILE=/nonexistent; db_password' _ "$SCRIPTS")" = outra
FIREBIRD_DEBIAN_PASSWORD_FILE="$debian" bash -c 'source "$1/common.sh"; sync_debian_sysdba_password "n0v4 s3nh@"' _ "$SCRIPTS"
check "a new password is written back" found_password "n0v4 s3nh@"
check "once" test "$(grep -c '^ISC_PASSWORD=' "$debian")" = 1
check "the comments stay" contains "$debian" "# Password for firebird SYSDBA user"
check "the file stays root's alone" test "$(stat -c %a "$debian")" = 600

finish
