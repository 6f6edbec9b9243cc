#!/usr/bin/env bash
# create-service-user.sh [--new]: makes ServerFolio's own Firebird user
# (FOLIO_SERVICE_USER, default FOLIO_SERVIDOR), which holds the desk's roles
# BALCAO, ACERVO and ADMIN in BIBLIOTECA, opens every desk's attachment with
# the role of the librarian logged in there, and manages the desk's users on
# an ADMIN's behalf (it has the admin role of Firebird's security database).
# A database of an earlier version gets the roles granted once
# folio-create-database has moved it (migration 085).
# The librarians' own users hold no right at all.
#
# Its password is generated here, once, into FOLIO_SERVICE_PASSWORD_FILE
# (default /etc/folio/service.password: root's, mode 0600), which the socket
# server's unit hands to the service; an existing file is kept (--new makes a
# new password). Copy that file to each desk PC of a library with several
# (root's, mode 0600). Run as root on the database machine; it works as SYSDBA
# (the password the package generated). The password goes to Firebird on the
# tool's standard input, never on a command line. Running it again mends what
# is missing.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

usage() {
  printf 'Usage: %s [--new]\nMakes ServerFolio'"'"'s own user %s on %s, its password in %s.\n' \
    "$(basename "$0")" "${FOLIO_SERVICE_USER:-$FOLIO_SERVICE_USER_DEFAULT}" \
    "${FOLIO_DATABASE:-localhost:BIBLIOTECA}" \
    "${FOLIO_SERVICE_PASSWORD_FILE:-$FOLIO_SERVICE_PASSWORD_FILE_DEFAULT}"
}
renew=false
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --new) renew=true ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }

name=$(service_user)
file=${FOLIO_SERVICE_PASSWORD_FILE:-$FOLIO_SERVICE_PASSWORD_FILE_DEFAULT}
database=${FOLIO_DATABASE:-localhost:BIBLIOTECA}

if $renew || ! as_root test -e "$file"; then
  as_root mkdir -p "$(dirname "$file")"
  password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
  [ "${#password}" -ge 24 ] || die "no random password could be made"
  partial="$file.new-$$"
  (umask 077 && printf '%s\n' "$password" | as_root tee "$partial" >/dev/null)
  as_root chmod 0600 "$partial"
  as_root chown 0:0 "$partial"
else
  password=$(as_root cat "$file" | head -n 1)
  [ -n "$password" ] || die "$file holds no password: run $(basename "$0") --new"
  case "$(as_root stat -c %a "$file")" in
    400 | 600) ;;
    *) die "the password file $file may be read by others; chmod 600 it" ;;
  esac
fi

sysdba_password=$(db_password)
output=$(fb_limited "$FOLIO_FIREBIRD_TIMEOUT" env ISC_USER=SYSDBA ISC_PASSWORD="$sysdba_password" \
  isql-fb -q -b "$database" 2>&1 <<SQL
SET AUTODDL OFF;
CREATE OR ALTER USER "$name" PASSWORD '$password' ACTIVE USING PLUGIN Srp GRANT ADMIN ROLE;
COMMIT;
$(service_roles_sql "$name")
SQL
) || {
  [ -z "${partial:-}" ] || as_root rm -f "$partial"
  die "$name was not made: $(grep -v '^$' <<<"$output" | tail -n 3 | tr '\n' ' ')"
}
if [ -n "${partial:-}" ]; then
  as_root mv -f "$partial" "$file"
fi
say "$name is ServerFolio's user on $database, its password in $file: copy that file to every desk PC (root's, mode 0600)"
