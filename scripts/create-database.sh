#!/usr/bin/env bash
# Makes sure the database BIBLIOTECA exists and is usable.
#
# When its file (FOLIO_DB_FILE) is missing, it is created from
# schema/biblioteca.sql and its migrations under a temporary name in the
# same folder, and linked into place only once the whole schema is in: an
# interrupted creation never leaves a partial database under the real name.
# While a Firebird server runs on this machine, the creation, the check and
# the migrations go through it (localhost:, as SYSDBA with the site's
# password); otherwise through the embedded engine with a lock folder of its
# own, never the server's. The file goes to the firebird user and group, so
# that both a desk user's embedded engine and a Firebird server open it.
#
# When the file exists, it is checked and never replaced: a file that is not
# a usable BIBLIOTECA (empty, not a database, tables missing) ends the script
# with what is wrong and how to mend it. A usable one gets the migrations of
# the schema that it does not have yet (schema/migrations).
#
# Either way ServerFolio's own user (FOLIO_SERVICE_USER, default
# FOLIO_SERVIDOR) is granted the desk's roles in it; folio-create-service-user
# makes that Firebird user and its password file.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

[ -r "$FOLIO_SCHEMA" ] || die "the schema script $FOLIO_SCHEMA is missing"
refuse_stale_firebird
# The desk's own database is reached through the alias BIBLIOTECA.
if [ "$FOLIO_DB_FILE" = "$FOLIO_DB_FILE_DEFAULT" ]; then
  ensure_database_alias
fi

if as_root test -e "$FOLIO_DB_FILE"; then
  check_database "$FOLIO_DB_FILE" || die "the database BIBLIOTECA ($FOLIO_DB_FILE) cannot be used as it is (see above)"
  upgrade_database "$FOLIO_DB_FILE"
  grant_service_roles "$FOLIO_DB_FILE"
  exit 0
fi

folder=$(dirname "$FOLIO_DB_FILE")
name=$(basename "$FOLIO_DB_FILE")
as_root test -d "$folder" || die "the folder of the database, $folder, does not exist"

# A creation that was killed leaves its temporary file behind: it never held
# data, and the run that made it is gone.
while IFS= read -r stale; do
  pid=${stale##*-}
  if [[ "$pid" =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null; then
    as_root rm -f "$folder/$stale"
  fi
done < <(as_root find "$folder" -maxdepth 1 -name ".$name.creating-*" -printf '%f\n')

say "creating the database BIBLIOTECA ($FOLIO_DB_FILE)"
partial="$folder/.$name.creating-$$"
script=$(mktemp)
trap 'rm -f "$script"; as_root rm -f "$partial"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
target=$partial
if firebird_server_running; then
  target="localhost:$partial"
fi
{
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\n" "${target//\'/\'\'}"
  cat "$FOLIO_SCHEMA"
  while IFS= read -r migration; do
    migration_sql "$migration"
  done < <(migration_files)
} >"$script"
chmod 0644 "$script"
# The script names the database it creates: fb_on only chooses the route.
fb_on "$FOLIO_FIREBIRD_TIMEOUT" "$partial" isql-fb -q -b -i "$script" ||
  die "creating the database failed (see above); $FOLIO_DB_FILE was not created"
as_root chown firebird:firebird "$partial"
as_root chmod 0660 "$partial"
# A link never replaces a file: one that appeared meanwhile is kept.
as_root ln "$partial" "$FOLIO_DB_FILE" ||
  die "$FOLIO_DB_FILE appeared while the database was created; it is left as it is"
grant_service_roles "$FOLIO_DB_FILE"
say "the database BIBLIOTECA is ready"
