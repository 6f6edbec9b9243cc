#!/usr/bin/env bash
# create-admin.sh NAME: makes NAME a Firebird user of its own with the desk's
# role ADMIN (its row of FOLIO_USUARIO), able to manage the other librarians
# in ClientFolio's form "Usuários", which ServerFolio's own user does on the
# ADMIN's behalf: the user itself holds no right in Firebird, neither a role
# nor any admin role. Run once as root on the database machine after
# installing; it works as SYSDBA (the password the package generated), which
# no desk ever uses. The new password is asked
# twice on the terminal, or read from the first line of the file
# FOLIO_NEW_PASSWORD_FILE (mode 0600); it goes to Firebird on the tool's
# standard input, never on a command line. The user, its grants and an audit
# row saying who made it are one transaction.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

usage() {
  printf 'Usage: %s NAME\nCreates the desk user NAME with the role ADMIN on %s.\n' \
    "$(basename "$0")" "${FOLIO_DATABASE:-localhost:BIBLIOTECA}"
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") usage >&2; exit 2 ;;
esac
[ $# -eq 1 ] || { usage >&2; exit 2; }

create_firebird_user "$1" ADMIN "the desk"
say "$name is an ADMIN of the desk on $database: log in as $name in ClientFolio and give the other librarians their users in the form \"Usuários\""
