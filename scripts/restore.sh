#!/usr/bin/env bash
# restore.sh [--yes] FILE: puts the backup FILE (made by backup.sh) in place of
# the database BIBLIOTECA.
#
# The backup is first restored into a new file beside the database
# (biblioteca-restored-YYYYMMDD-HHMMSS.fdb) and checked: Firebird's
# validation, and every table and generator of BIBLIOTECA there. Only then,
# after asking (y/N), does it take the database's place; the database it
# replaces is kept beside it as biblioteca-before-restore-YYYYMMDD-HHMMSS.fdb.
# Without a terminal to ask on, the script stops before that step unless
# --yes is given. Nothing is deleted.
#
# The database must not be in use meanwhile: close every desk (and stop the
# socket server's service on a desk PC that has it). The database file is
# FOLIO_DB_FILE (default /var/lib/firebird/3.0/data/biblioteca.fdb). While a
# Firebird server runs on this machine, the restore and the checks go through
# it (localhost:, as SYSDBA with the site's password); otherwise through the
# embedded engine, as root, with a lock folder of its own.
set -euo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
assume_yes=false
backup=""
for argument in "$@"; do
  case "$argument" in
    -y | --yes) assume_yes=true ;;
    -h | --help)
      usage
      exit 0
      ;;
    -*) die "unknown option: $argument (see --help)" ;;
    *)
      [ -z "$backup" ] || die "one backup file at a time (see --help)"
      backup=$argument
      ;;
  esac
done
[ -n "$backup" ] || die "name the backup file to restore (see --help)"
[ -f "$backup" ] && [ -r "$backup" ] || die "$backup is not a readable file"
backup=$(readlink -f "$backup")
limit="${FOLIO_BACKUP_TIMEOUT:-3600}"
refuse_stale_firebird

folder=$(dirname "$FOLIO_DB_FILE")
stem=$(basename "$FOLIO_DB_FILE" .fdb)
stamp=$(date +%Y%m%d-%H%M%S)
as_root test -d "$folder" || die "the folder of the database, $folder, does not exist"
# A second restore within the same second gets a number after the time.
suffix=$stamp
for n in $(seq 2 100); do
  as_root test -e "$folder/$stem-restored-$suffix.fdb" || as_root test -e "$folder/$stem-before-restore-$suffix.fdb" || break
  suffix="$stamp-$n"
done
restored="$folder/$stem-restored-$suffix.fdb"
kept="$folder/$stem-before-restore-$suffix.fdb"
partial="$folder/.$stem-restored-$suffix.fdb.partial"
for name in "$restored" "$kept"; do
  ! as_root test -e "$name" || die "$name exists already; run again in a second"
done
trap 'as_root rm -f "$partial"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP


say "restoring $backup into $restored"
fb_on "$limit" "$partial" gbak -c "$backup" {} || die "the restore of $backup failed (see above); nothing was changed"
as_root chown firebird:firebird "$partial"
as_root chmod 0660 "$partial"
as_root mv -T "$partial" "$restored"

say "checking $restored"
problems=$(fb_on "$limit" "$restored" gfix -v -full -n {} 2>&1) || problems="${problems:-gfix failed}"
if [ -n "$problems" ]; then
  printf '%s\n' "$problems" >&2
  die "Firebird's validation found the restored database damaged (see above); it stays at $restored, nothing else was changed"
fi
check_database "$restored" || die "the restored database is no usable BIBLIOTECA (see above); it stays at $restored, nothing else was changed"
for table in $(schema_objects TABLE); do
  printf '  %-16s %s rows\n' "$table" \
    "$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM %s;\n' "$table" | isql_on "$restored" | awk 'NF { print $1; exit }')"
done

if ! $assume_yes; then
  [ -t 0 ] || die "no terminal to ask on: run again with --yes to put the restored database in place. It stays at $restored; nothing else was changed"
  read -r -p "Put it in place of $FOLIO_DB_FILE (that one is kept as $kept)? [y/N] " answer
  case "$answer" in
    y | Y | yes | YES | s | S | sim) ;;
    *) die "nothing was replaced; the restored database stays at $restored" ;;
  esac
fi

# Shut down, nobody can attach the database between the moment it is looked
# at and the moment it is moved away. The shutdown waits for no attachment and
# forces none off: one that a desk or the Firebird server has open is not
# moved at all. A file that Firebird cannot open at all is moved away as it is.
shut=false
if as_root test -e "$FOLIO_DB_FILE"; then
  status=0
  output=$(fb_on "$FOLIO_FIREBIRD_TIMEOUT" "$FOLIO_DB_FILE" gfix -shut full -attach 0 {} 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    shut=true
  elif grep -qE 'not a valid database|File size is less than expected' <<<"$output"; then
    say "the current database cannot be opened ($(head -n 2 <<<"$output" | paste -sd ' ')); it is moved away as it is"
  elif grep -qE 'already opened with engine instance|shutdown unsuccessful|object .* is in use' <<<"$output"; then
    die "$FOLIO_DB_FILE is in use (a desk's ServerFolio or the Firebird server has it open): close every desk, \
or stop the service (sudo systemctl stop folio-socket-server.socket folio-socket-server.service), and run again. \
The restored database stays at $restored; nothing else was changed"
  else
    printf '%s\n' "$output" >&2
    die "$FOLIO_DB_FILE could not be shut down for the exchange (see above), so it is not replaced. \
The restored database stays at $restored; nothing else was changed"
  fi
  as_root mv -T "$FOLIO_DB_FILE" "$kept"
fi
# A link never replaces a file: one that appeared meanwhile is kept.
as_root ln "$restored" "$FOLIO_DB_FILE" || die "$FOLIO_DB_FILE appeared meanwhile and is left as it is; the restored database stays at $restored"
as_root rm -f "$restored"
if $shut; then
  fb_on "$FOLIO_FIREBIRD_TIMEOUT" "$kept" gfix -online normal {} ||
    say "warning: the kept database $kept stays shut down; gfix -online normal brings it back"
fi
say "BIBLIOTECA ($FOLIO_DB_FILE) is now the restore of $backup"
if as_root test -e "$kept"; then
  say "the database before the restore is kept as $kept"
fi
