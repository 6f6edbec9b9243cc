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

create_firebird_user "$1" LEITOR_WEB "the web catalogue"
say "$name is the web catalogue's user on $database: set FOLIO_OPAC_USER=$name in /etc/folio/opac.env and its password in /etc/folio/opac.password (mode 0600), then: systemctl enable --now folio-opac"
