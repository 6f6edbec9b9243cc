#!/usr/bin/env bash
# create-opac-user.sh NAME: makes NAME the Firebird user of the web catalogue
# (folio-opac): a user that holds no right itself, recorded in FOLIO_USUARIO
# with the PAPEL LEITOR_WEB, so that ServerFolio's user opens its link with
# the role LEITOR_WEB: it reads the catalogue and
# asks ServerFolio for a reader's renewals and holds, which ServerFolio
# checks (card, PIN, the counter's rules); it has no desk role. Run once as
# root on the database machine; it works as SYSDBA. The password is asked
# twice on the terminal, or read from the first line of the file
# FOLIO_NEW_PASSWORD_FILE (mode 0600); it goes to Firebird on the tool's
# standard input, never on a command line. Put the same password in
# /etc/folio/opac.password (mode 0600) and NAME in /etc/folio/opac.env as
# FOLIO_OPAC_USER for folio-opac.service.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

usage() {
  printf 'Usage: %s NAME\nCreates the web catalogue'"'"'s user NAME with the role LEITOR_WEB on %s.\n' \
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
[ "$name" != SYSDBA ] || die "SYSDBA is no user of the web catalogue"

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
INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) VALUES ('$name', 'LEITOR_WEB', 'S');
INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE) VALUES ('USUARIO', 'USUARIOS', '$name criado, papel LEITOR_WEB');
COMMIT;
SQL
) || die "$name was not created: $(grep -v '^$' <<<"$output" | tail -n 3 | tr '\n' ' ')"
say "$name is the web catalogue's user on $database: set FOLIO_OPAC_USER=$name in /etc/folio/opac.env and its password in /etc/folio/opac.password (mode 0600), then: systemctl enable --now folio-opac"
