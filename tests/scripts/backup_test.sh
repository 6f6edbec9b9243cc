#!/usr/bin/env bash
# backup.sh and restore.sh: a backup made while a desk saves holds every
# transaction committed before it began, whole; restore.sh checks the restored
# database, asks before it takes the database's place, and keeps the old one.
# The database is a scratch one, reached through the Firebird server at
# localhost as desks on several PCs reach theirs.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

export FOLIO_DB_FILE="$scratch/biblioteca.fdb"
export FOLIO_BACKUP_DIR="$scratch/backups"
export ISC_USER="${FOLIO_DB_USER:-sysdba}" ISC_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}"
server_db="localhost:$FOLIO_DB_FILE"
bash "$SCRIPTS/create-database.sh" >/dev/null || { echo "cannot create the scratch database"; exit 1; }
printf "INSERT INTO EDITORA VALUES (1, 'GARNIER');\n" | isql "$FOLIO_DB_FILE"

# The desk: book after book, each with its three copies in one transaction,
# through the server; a book's number is written down once it is committed.
committed="$scratch/committed"
: >"$committed"
save_books() {
  local book item
  for book in $(seq 1 2000); do
    [ -e "$scratch/stop" ] && break
    {
      printf "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (%d, 1, 'LIVRO %d', 3);\n" "$book" "$book"
      for item in 1 2 3; do
        printf "INSERT INTO LIVRO_ITEM VALUES (%d, %d, %d, 'D', CURRENT_DATE);\n" $((book * 10 + item)) "$book" "$item"
      done
      printf 'COMMIT;\n'
    } | timeout 60 isql-fb -q -b "$server_db" || break
    printf '%d\n' "$book" >>"$committed"
  done
}
save_books &
saver=$!
books() { wc -l <"$committed"; }
# On a busy machine (the other tests run beside this one) a book can take
# a while: wait up to two minutes for the first 50.
for _ in $(seq 1 1200); do
  [ "$(books)" -ge 50 ] && break
  sleep 0.1
done

case_begin "a backup made while a desk saves"
before=$(books)
check "the desk saves meanwhile (50 books before the backup)" test "$before" -ge 50
check "backup.sh succeeds" quietly env FOLIO_DATABASE="$server_db" bash "$SCRIPTS/backup.sh"
backup=$(tail -n 1 "$scratch/out")
during=$(books)
check "the desk was still saving when it ended" kill -0 "$saver"
touch "$scratch/stop"
wait "$saver"
total=$(books)
check "the backup is a dated file in FOLIO_BACKUP_DIR" \
  test -f "$backup" -a "$(dirname "$backup")" = "$FOLIO_BACKUP_DIR"
[[ "$(basename "$backup")" =~ ^biblioteca-[0-9]{8}-[0-9]{6}\.fbk$ ]]
check "named biblioteca-YYYYMMDD-HHMMSS.fbk" test $? -eq 0
check "readable by its owner only" test "$(stat -c %a "$backup")" = 600
check "no partial file is left" test -z "$(find "$FOLIO_BACKUP_DIR" -name '*.partial')"
printf '    (books: %d before the backup, %d when it ended, %d in all)\n' "$before" "$during" "$total"

case_begin "restore.sh without a terminal and without --yes"
check "it stops" fails quietly bash "$SCRIPTS/restore.sh" "$backup"
check "saying why" contains "$scratch/out" "no terminal to ask on"
check "the database keeps every book" test "$(scalar "$FOLIO_DB_FILE" 'SELECT COUNT(*) FROM LIVRO')" = "$total"
check "the restored copy is left beside it" test -n "$(find "$scratch" -maxdepth 1 -name 'biblioteca-restored-*.fdb')"

case_begin "restore.sh --yes puts the backup in place and keeps the old database"
sleep 1 # a new second, so the names of this run differ from the last one's
check "it succeeds" quietly bash "$SCRIPTS/restore.sh" --yes "$backup"
restored_books=$(scalar "$FOLIO_DB_FILE" 'SELECT COUNT(*) FROM LIVRO')
check "every book committed before the backup is there" test "$restored_books" -ge "$before"
# The desk writes a book down just after its commit: one may be committed and
# not yet written down when the backup ends.
check "no book committed after it ended is there" test "$restored_books" -le $((during + 1))
check "the books are 1 to n, none missing" \
  test "$(scalar "$FOLIO_DB_FILE" 'SELECT MAX(IDLIVRO) - MIN(IDLIVRO) + 1 - COUNT(*) FROM LIVRO')" = 0
check "every book has its three copies" test "$(scalar "$FOLIO_DB_FILE" \
  'SELECT COUNT(*) FROM LIVRO L WHERE (SELECT COUNT(*) FROM LIVRO_ITEM I WHERE I.IDLIVRO = L.IDLIVRO) <> 3')" = 0
check "the copies are those of the books" test "$(scalar "$FOLIO_DB_FILE" 'SELECT COUNT(*) FROM LIVRO_ITEM')" = $((restored_books * 3))
check "it belongs to firebird:firebird, mode 0660" test "$(stat -c '%U:%G %a' "$FOLIO_DB_FILE")" = "firebird:firebird 660"
kept=$(find "$scratch" -maxdepth 1 -name 'biblioteca-before-restore-*.fdb')
check "the old database is kept" test -n "$kept"
check "the kept one opens and holds every book" test "$(scalar "$kept" 'SELECT COUNT(*) FROM LIVRO')" = "$total"

case_begin "restore.sh refuses what is not a backup, and a database in use"
head -c 4096 /dev/urandom >"$scratch/garbage.fbk"
check "a file that is no backup fails" fails quietly bash "$SCRIPTS/restore.sh" --yes "$scratch/garbage.fbk"
check "saying nothing was changed" contains "$scratch/out" "nothing was changed"
check "a missing file fails" fails quietly bash "$SCRIPTS/restore.sh" --yes "$scratch/nothing.fbk"
check "the server has it open" hold_attachment "$FOLIO_DB_FILE"
check "a database the server has open is not replaced" fails quietly bash "$SCRIPTS/restore.sh" --yes "$backup"
check "saying it is in use" contains "$scratch/out" "is in use"
release_attachment
check "the database is still the restored one" test "$(scalar "$FOLIO_DB_FILE" 'SELECT COUNT(*) FROM LIVRO')" = "$restored_books"

case_begin "restore.sh over a database file that is broken"
broken="$scratch/broken"
mkdir "$broken"
head -c 65536 /dev/urandom >"$broken/biblioteca.fdb"
garbage=$(md5sum <"$broken/biblioteca.fdb")
check "it succeeds" quietly env FOLIO_DB_FILE="$broken/biblioteca.fdb" bash "$SCRIPTS/restore.sh" --yes "$backup"
check "the backup is in place" test "$(scalar "$broken/biblioteca.fdb" 'SELECT COUNT(*) FROM LIVRO')" = "$restored_books"
check "the broken file is kept as it was" \
  test "$(cat "$broken"/biblioteca-before-restore-*.fdb | md5sum)" = "$garbage"

case_begin "the site's settings file"
printf '# the desks work through the server\nFOLIO_DATABASE=%s\nFOLIO_BACKUP_DIR="%s"\n' \
  "$server_db" "$scratch/from-settings" >"$FOLIO_SETTINGS_FILE"
chmod 0600 "$FOLIO_SETTINGS_FILE"
check "backup.sh takes its settings from it" quietly env -u FOLIO_BACKUP_DIR bash "$SCRIPTS/backup.sh"
check "and backs up into the folder it names" test -f "$(tail -n 1 "$scratch/out")" -a \
  "$(dirname "$(tail -n 1 "$scratch/out")")" = "$scratch/from-settings"
check "a setting of the environment wins" quietly bash "$SCRIPTS/backup.sh"
check "and backs up into FOLIO_BACKUP_DIR" test "$(dirname "$(tail -n 1 "$scratch/out")")" = "$FOLIO_BACKUP_DIR"
chmod 0644 "$FOLIO_SETTINGS_FILE"
check "a settings file others may read is refused" fails quietly bash "$SCRIPTS/backup.sh"
check "saying why" contains "$scratch/out" "must belong to root with mode 0600"
rm -f "$FOLIO_SETTINGS_FILE"

case_begin "backup.sh says when Firebird cannot be reached"
check "a backup of a missing database fails" \
  fails quietly env FOLIO_DATABASE="localhost:$scratch/missing.fdb" bash "$SCRIPTS/backup.sh"
check "saying nothing was written" contains "$scratch/out" "nothing was written"
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nsleep 600\n' >"$scratch/bin/gbak"
chmod +x "$scratch/bin/gbak"
before=$(ls "$FOLIO_BACKUP_DIR")
check "a backup that Firebird does not answer fails in time" \
  fails quietly env PATH="$scratch/bin:$PATH" FOLIO_BACKUP_TIMEOUT=2 FOLIO_DATABASE="$server_db" bash "$SCRIPTS/backup.sh"
check "saying Firebird did not answer" contains "$scratch/out" "Firebird did not answer within 2 seconds"
check "leaving no file behind" test "$(ls "$FOLIO_BACKUP_DIR")" = "$before"

finish
