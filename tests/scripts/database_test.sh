#!/usr/bin/env bash
# create-database.sh: a missing database is created whole or not at all; an
# existing file is checked, and one that is not a usable BIBLIOTECA stops
# the script with what is wrong and how to mend it, the file left untouched.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

create() { FOLIO_DB_FILE="$1" bash "$SCRIPTS/create-database.sh" >"$scratch/out" 2>&1 </dev/null; }
no_leftovers() { [ -z "$(find "$scratch" -maxdepth 1 -name '.*.creating-*')" ]; }
tables() { scalar "$1" "SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('EDITORA', 'PESSOA', 'LIVRO', 'LIVRO_ITEM', 'EMPRESTIMO', 'EMPRESTIMO_ITEM')"; }
# The versions a database records, one line, in order; and those of the tree.
versions() { printf 'SET HEADING OFF;\nSELECT VERSAO FROM FOLIO_VERSAO ORDER BY VERSAO;\n' | isql "$1" | awk 'NF { printf "%s ", $1 }'; }
tree_versions() { ls "$FOLIO_ROOT/schema/migrations" | sort -n | awk -F- '{ printf "%d ", $1 }'; }

case_begin "a missing database is created with the whole schema"
good="$scratch/good.fdb"
check "the script succeeds" create "$good"
check "the file is there" test -s "$good"
check "it holds the six tables" test "$(tables "$good")" = 6
check "it records every migration" test "$(versions "$good")" = "$(tree_versions)"
check "it belongs to firebird:firebird, mode 0660" test "$(stat -c '%U:%G %a' "$good")" = "firebird:firebird 660"
check "no temporary file is left" no_leftovers
check "a second run checks it and succeeds" create "$good"

case_begin "a database of the first schema, with data, gets every migration once and keeps its data"
old="$scratch/old.fdb"
{
  printf "CREATE DATABASE 'localhost:%s' DEFAULT CHARACTER SET WIN1252;\n" "$old"
  cat "$FOLIO_ROOT/schema/biblioteca.sql"
  printf "INSERT INTO EDITORA VALUES (1, 'EDITORA UM');\nCOMMIT;\n"
} | isql_create
check "the script succeeds" create "$old"
check "it records every migration" test "$(versions "$old")" = "$(tree_versions)"
check "the publisher is still there" test "$(scalar "$old" "SELECT COUNT(*) FROM EDITORA WHERE EDITORA = 'EDITORA UM'")" = 1
check "it has the desk's three roles" test "$(scalar "$old" "SELECT COUNT(*) FROM RDB\$ROLES WHERE RDB\$ROLE_NAME IN ('BALCAO', 'ACERVO', 'ADMIN')")" = 3
check "BALCAO may lend" test "$(scalar "$old" "SELECT COUNT(*) FROM RDB\$USER_PRIVILEGES WHERE RDB\$USER = 'BALCAO' AND RDB\$RELATION_NAME = 'EMPRESTIMO_ITEM' AND RDB\$PRIVILEGE = 'I'")" = 1
check "and not delete a book" test "$(scalar "$old" "SELECT COUNT(*) FROM RDB\$USER_PRIVILEGES WHERE RDB\$USER = 'BALCAO' AND RDB\$RELATION_NAME = 'LIVRO' AND RDB\$PRIVILEGE = 'D'")" = 0
check "the audit trail is there, with its triggers" test "$(scalar "$old" "SELECT COUNT(*) FROM RDB\$TRIGGERS WHERE RDB\$TRIGGER_NAME LIKE '%AUDITA%'")" -ge 8
check "and no role may change or delete from it" test "$(scalar "$old" "SELECT COUNT(*) FROM RDB\$USER_PRIVILEGES WHERE RDB\$RELATION_NAME = 'FOLIO_AUDITORIA' AND RDB\$PRIVILEGE IN ('U', 'D') AND RDB\$USER IN ('BALCAO', 'ACERVO', 'ADMIN')")" = 0
check "a second run succeeds" create "$old"
check "and applies nothing again" fails contains "$scratch/out" "upgrading BIBLIOTECA"
check "the versions are the same" test "$(versions "$old")" = "$(tree_versions)"

case_begin "a database of the previous release, whose users hold the desk's roles, gets the new migrations"
# The tree as it was before its last two migrations, and a user holding BALCAO
# as ServerFolio's does on a site: a migration that grants a new role to those
# users must see the role it has just made, in the one isql session of the
# sites' upgrade.
mkdir -p "$scratch/tree"
cp -r "$FOLIO_ROOT/scripts" "$FOLIO_ROOT/schema" "$scratch/tree/"
for migration in $(ls "$FOLIO_ROOT/schema/migrations" | sort -n | tail -n 2); do
  rm "$scratch/tree/schema/migrations/$migration"
done
previous="$scratch/previous.fdb"
check "the previous release creates it" quietly env FOLIO_DB_FILE="$previous" bash "$scratch/tree/scripts/create-database.sh"
printf 'GRANT BALCAO TO FOLIO_TESTE_BALCAO;\nCOMMIT;\n' | isql "$previous" >/dev/null
check "this tree upgrades it" create "$previous"
check "it records every migration" test "$(versions "$previous")" = "$(tree_versions)"
check "the user still holds BALCAO" test "$(scalar "$previous" "SELECT COUNT(*) FROM RDB\$USER_PRIVILEGES WHERE RDB\$USER = 'FOLIO_TESTE_BALCAO' AND RDB\$RELATION_NAME = 'BALCAO' AND RDB\$PRIVILEGE = 'M'")" = 1

case_begin "a database the Firebird server has open is checked through the server"
check "the server has it open" hold_attachment "$good"
check "the script succeeds" create "$good"
check "it was checked, not passed over" fails contains "$scratch/out" "not checked now"
release_attachment

# A stand-in for isql-fb that writes down how each run reaches Firebird (its
# lock folder, whether it has a password, its arguments and the database a
# script creates) and then runs the real one.
mkdir -p "$scratch/bin"
real_isql=$(command -v isql-fb)
cat >"$scratch/bin/isql-fb" <<STAND_IN
#!/bin/bash
printf 'lock=%s password=%s args=%s\n' "\${FIREBIRD_LOCK:-}" "\${ISC_PASSWORD:+yes}" "\$*" >>"$scratch/calls"
previous=""
for argument in "\$@"; do
  [ "\$previous" = -i ] && grep -m1 -o "CREATE DATABASE '[^']*'" "\$argument" >>"$scratch/calls"
  previous=\$argument
done
exec $real_isql "\$@"
STAND_IN
chmod +x "$scratch/bin/isql-fb"
recorded() { PATH="$scratch/bin:$PATH" "$@"; }
# Every run of the tool named the database through the server (a run of a
# script, -i, names it in the script's CREATE DATABASE).
all_through_server() {
  ! grep '^lock=' "$scratch/calls" | grep -v -e "args=.*localhost:" -e "args=.* -i " | grep -q . &&
    ! grep "^CREATE DATABASE" "$scratch/calls" | grep -qv "'localhost:"
}
# Every run had a lock folder of its own: not the server's, not the test's, gone now.
all_private_locks() {
  local lock
  grep -q '^lock=' "$scratch/calls" || return 1
  while read -r lock; do
    case "$lock" in
      "" | /tmp/firebird | /tmp/firebird/ | "$scratch/lock") return 1 ;;
    esac
    [ ! -e "$lock" ] || return 1
  done < <(sed -n 's/^lock=\([^ ]*\) .*/\1/p' "$scratch/calls")
}

case_begin "while the Firebird server runs, creating, checking and migrating go through it"
: >"$scratch/calls"
check "a new database is created" recorded create "$scratch/served.fdb"
check "its CREATE DATABASE named localhost:" grep -q "CREATE DATABASE 'localhost:$scratch/.served.fdb.creating-" "$scratch/calls"
check "a second run checks and migrates it" recorded create "$scratch/served.fdb"
check "every run of isql-fb went through the server" all_through_server
check "with the password in its environment" fails grep -q 'password= ' "$scratch/calls"
check "and never on its command line" fails grep -q "args=.*$FOLIO_DB_PASSWORD" "$scratch/calls"

case_begin "with no server on the lock folder, the embedded engine has a lock folder of its own"
: >"$scratch/calls"
no_server() { FOLIO_FIREBIRD_LOCK_DIR="$scratch/no-server" recorded "$@"; }
check "a new database is created" no_server create "$scratch/alone.fdb"
check "it holds the six tables" test "$(tables "$scratch/alone.fdb")" = 6
check "a second run checks and migrates it" no_server create "$scratch/alone.fdb"
check "each run had a private lock folder, removed after it" all_private_locks
check "and no password" fails grep -q 'password=yes' "$scratch/calls"
rm -f "$scratch/bin/isql-fb"

# The states a file under the database's name can be found in.
printf 'create database %s;\ncreate table EDITORA (IDEDITORA integer);\n' "'localhost:$scratch/partial.fdb'" |
  isql_create
: >"$scratch/empty.fdb"
head -c 65536 /dev/urandom >"$scratch/garbage.fdb"
while read -r name expected; do
  case_begin "an existing $name file stops the script"
  file="$scratch/$name.fdb"
  before=$(stat -c "%i %s" "$file")
  check "the script fails" fails create "$file"
  check "it says what is wrong: '$expected'" contains "$scratch/out" "$expected"
  check "it says how to mend it" contains "$scratch/out" "Mend:"
  check "the same file is there, of the same size" test "$(stat -c "%i %s" "$file")" = "$before"
done <<'CASES'
empty is empty (0 bytes)
garbage is not a usable Firebird database
partial lacks EMPRESTIMO EMPRESTIMO_ITEM GEN_IDEDITORA
CASES

# Stand-ins for isql-fb that do the real creation and then fail, hang, or
# are killed with the script, as a creation interrupted midway is.
mkdir -p "$scratch/bin"
real_isql=$(command -v isql-fb)
fake_isql() {
  printf '#!/bin/sh\n%q "$@" >/dev/null 2>&1\n%s\n' "$real_isql" "$1" >"$scratch/bin/isql-fb"
  chmod +x "$scratch/bin/isql-fb"
}
# A stand-in that does only what it is told, at once: one that hangs sets its
# trap before anything else, however long a real creation would take.
hung_isql() {
  printf '#!/bin/sh\n%s\n' "$1" >"$scratch/bin/isql-fb"
  chmod +x "$scratch/bin/isql-fb"
}
with_fake() { PATH="$scratch/bin:$PATH" FOLIO_FIREBIRD_TIMEOUT=3 "$@"; }

case_begin "a creation whose schema fails leaves no database"
fake_isql 'exit 1'
check "the script fails" fails with_fake create "$scratch/failed.fdb"
check "no file under the database's name" test ! -e "$scratch/failed.fdb"
check "no temporary file is left" no_leftovers

case_begin "a creation that Firebird does not finish is stopped in time"
# The stand-in writes down the signal that ends it: a tool is asked to end
# (SIGTERM) before it is killed, so that it can let go of what it holds.
hung_isql "trap 'echo TERM >>$scratch/signals; exit 143' TERM; sleep 600 & wait"
: >"$scratch/signals"
started=$SECONDS
check "the script fails" fails with_fake create "$scratch/hung.fdb"
check "within the time limit" test $((SECONDS - started)) -lt 30
check "it says Firebird did not answer" contains "$scratch/out" "Firebird did not answer within 3 seconds"
check "the tool was asked to end with SIGTERM" contains "$scratch/signals" "TERM"
check "no file under the database's name" test ! -e "$scratch/hung.fdb"
check "no temporary file is left" no_leftovers

case_begin "a creation killed midway leaves no database, and the next run creates it"
fake_isql 'sleep 600'
# Its own temporary files go to the scratch folder: a killed run leaves them.
TMPDIR="$scratch" FOLIO_DB_FILE="$scratch/killed.fdb" PATH="$scratch/bin:$PATH" setsid bash "$SCRIPTS/create-database.sh" >/dev/null 2>&1 </dev/null &
leader=$!
for _ in $(seq 1 100); do
  [ -n "$(find "$scratch" -maxdepth 1 -name '.killed.fdb.creating-*' -size +0)" ] && break
  sleep 0.1
done 2>/dev/null
check "the temporary file was being made" test -n "$(find "$scratch" -maxdepth 1 -name '.killed.fdb.creating-*')"
kill -KILL -- "-$leader" 2>/dev/null
wait "$leader" 2>/dev/null
check "no file under the database's name" test ! -e "$scratch/killed.fdb"
rm -f "$scratch/bin/isql-fb"
check "the next run succeeds" create "$scratch/killed.fdb"
check "and creates the whole database" test "$(tables "$scratch/killed.fdb")" = 6
check "with every migration" test "$(versions "$scratch/killed.fdb")" = "$(tree_versions)"
check "the killed run's temporary file is gone" no_leftovers

finish
