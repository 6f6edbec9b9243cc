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

name=${1^^}
[[ "$name" =~ ^[A-Z][A-Z0-9_]{0,30}$ ]] ||
  die "the name '$1' will not do: up to 31 letters without accents, digits and '_', starting with a letter"
[ "$name" != SYSDBA ] || die "SYSDBA is no user of the desk"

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
LC_ALL=C
[[ "$password" =~ ^[\ -~]+$ ]] || die "the password may hold letters without accents, digits and the keyboard's signs only"

refuse_stale_firebird
database=${FOLIO_DATABASE:-localhost:BIBLIOTECA}
sysdba_password=$(db_password)
output=$(fb_limited "$FOLIO_FIREBIRD_TIMEOUT" env ISC_USER=SYSDBA ISC_PASSWORD="$sysdba_password" \
  isql-fb -q -b "$database" 2>&1 <<SQL
SET AUTODDL OFF;
CREATE USER "$name" PASSWORD '${password//\'/\'\'}' USING PLUGIN Srp;
INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) VALUES ('$name', 'ADMIN', 'S');
INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE) VALUES ('USUARIO', 'USUARIOS', '$name criado, papel ADMIN');
COMMIT;
SQL
) || die "$name was not created: $(grep -v '^$' <<<"$output" | tail -n 3 | tr '\n' ' ')"
say "$name is an ADMIN of the desk on $database: log in as $name in ClientFolio and give the other librarians their users in the form \"Usuários\""
