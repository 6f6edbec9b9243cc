#!/usr/bin/env bash
# sysdba-password.sh [--new]: gives the Firebird server of this machine a
# SYSDBA password of its own, generated here, kept in
# /etc/folio/sysdba.password (root's, mode 0600) for the site scripts
# (create-database, backup, restore). Without --new it does so only when that
# file is missing (the package runs it so at install); --new makes a new one.
# The password is never printed, logged or put on a command line. The desks
# never use SYSDBA: each librarian logs in as a Firebird user of their own.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

case "${1:-}" in
  -h | --help)
    printf 'Usage: %s [--new]\nGives the Firebird server of this machine a generated SYSDBA password, kept in\n%s (root only); --new replaces the one there.\n' \
      "$(basename "$0")" "$FOLIO_SYSDBA_PASSWORD_FILE"
    exit 0
    ;;
  "") [ -e "$FOLIO_SYSDBA_PASSWORD_FILE" ] && exit 0 ;;
  --new) ;;
  *) die "usage: $(basename "$0") [--new]" ;;
esac
[ "$(id -u)" -eq 0 ] || die "run as root (sudo): the password file is root's"
refuse_stale_firebird

folder=$(dirname "$FOLIO_SYSDBA_PASSWORD_FILE")
install -d -o root -g root -m 0755 "$folder"
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
new=$(mktemp "$folder/.sysdba.XXXXXX")
chmod 0600 "$new"
trap 'rm -f "$new"' EXIT
printf '%s\n' "$password" >"$new"
set_sysdba_password "$password"
mv -f "$new" "$FOLIO_SYSDBA_PASSWORD_FILE"
say "SYSDBA's password is in $FOLIO_SYSDBA_PASSWORD_FILE (readable by root only)"
