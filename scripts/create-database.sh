#!/usr/bin/env bash
# Creates the database BIBLIOTECA from schema/biblioteca.sql with the embedded
# engine, when it does not exist yet. The file goes to the firebird user and
# group, so that both a desk user's embedded engine and a Firebird server open it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if as_root test -e "$FOLIO_DB_FILE"; then
  exit 0
fi
say "creating the database BIBLIOTECA ($FOLIO_DB_FILE)"
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\n" "$FOLIO_DB_FILE"
  cat "$FOLIO_ROOT/schema/biblioteca.sql"
} > "$script"
chmod 0644 "$script"
# The embedded engine needs no password; the user name only names the owner.
as_root env ISC_USER=SYSDBA isql-fb -q -b -i "$script"
as_root chown firebird:firebird "$FOLIO_DB_FILE"
as_root chmod 0660 "$FOLIO_DB_FILE"
