#!/usr/bin/env bash
# Makes a backup of the database BIBLIOTECA with Firebird's gbak, online:
# desks may go on working meanwhile. gbak reads the database in one snapshot,
# so the backup holds every transaction committed before it began, whole, and
# nothing of one that was not committed then.
#
# The backup goes to FOLIO_BACKUP_DIR (default /var/backups/folio) as
# biblioteca-YYYYMMDD-HHMMSS.fbk (-2, -3... for another one within the same
# second), readable by its owner only, and gets its name only once gbak has
# finished it. The script prints the file's path.
#
# The database is FOLIO_DATABASE, as for ServerFolio (default BIBLIOTECA).
# A database named without a server goes through the Firebird server of this
# machine while one runs (localhost:BIBLIOTECA), and through the embedded
# engine, with a lock folder of its own, when none does. Backing up while
# desks work needs the desks and the backup to reach the database through one
# Firebird server: the embedded engine of a running ServerFolio holds the
# database file for itself. Through a server the user is FOLIO_DB_USER, the
# password FOLIO_DB_PASSWORD_FILE or FOLIO_DB_PASSWORD.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

database="${FOLIO_DATABASE:-BIBLIOTECA}"
folder="${FOLIO_BACKUP_DIR:-/var/backups/folio}"
limit="${FOLIO_BACKUP_TIMEOUT:-3600}"

case "${1:-}" in
  "") ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
  *) die "unknown argument: $1 (backup.sh takes none; see --help)" ;;
esac

[[ "$database" != -* ]] || die "FOLIO_DATABASE ($database) is no database name"
refuse_stale_firebird
embedded=false
case "$database" in
  *:*) ;;
  *) if firebird_server_running; then database="localhost:$database"; else embedded=true; fi ;;
esac

umask 077
mkdir -p -m 0750 "$folder" || die "cannot create the backup folder $folder"
[ -w "$folder" ] || die "the backup folder $folder is not writable by $(id -un)"
# A second backup within the same second gets a number of its own.
stem="$folder/biblioteca-$(date +%Y%m%d-%H%M%S)"
file="$stem.fbk"
for number in $(seq 2 99); do
  [ -e "$file" ] || [ -e "$file.partial" ] || break
  file="$stem-$number.fbk"
done
[ ! -e "$file" ] || die "too many backups within one second in $folder"
partial="$file.partial"
trap 'rm -f "$partial"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

say "backing up $database to $file"
status=0
if $embedded; then
  output=$(fb_embedded "$limit" gbak -b "$database" "$partial" 2>&1) || status=$?
  [ "$status" -ne 0 ] || as_root chown "$(id -u):$(id -g)" "$partial"
else
  password=$(db_password) || exit 1
  output=$(ISC_USER="${FOLIO_DB_USER:-sysdba}" ISC_PASSWORD="$password" \
    fb_limited "$limit" gbak -b "$database" "$partial" 2>&1) || status=$?
fi
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$output" >&2
  if grep -q 'already opened with engine instance' <<<"$output"; then
    die "$database is open in a desk's embedded engine (a running ServerFolio), which holds it for itself. \
Back up when no desk works, or have the desks and the backup reach it through the Firebird server \
(FOLIO_DATABASE=localhost:BIBLIOTECA); see README \"Backups\"."
  fi
  die "the backup of $database failed (see above); nothing was written to $folder"
fi
mv -T "$partial" "$file"
say "backup written: $file ($(du -h "$file" | cut -f1))"
printf '%s\n' "$file"
