#!/usr/bin/env bash
# folio-check, and the refusal of a stale Firebird server, against a Firebird
# server of this test's own (another port, lock folder and security
# database): answering, stopped, frozen with SIGSTOP, and running on a C
# library deleted since it started. The shared server is never touched.
# Argument: the build folder (its bin/ holds the socket server and ServerFolio).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/private_firebird.sh"

bin="${1:?the build folder}/bin"
socket_server_pid=""
cleanup() {
  [ -z "$socket_server_pid" ] || kill "$socket_server_pid" 2>/dev/null
  private_firebird_kill
  rm -rf "$scratch"
}
trap cleanup EXIT

private_firebird_setup || { echo "cannot make the private Firebird server"; exit 1; }
private_firebird_start || { echo "the private Firebird server did not start"; cat "$scratch/fb/server.log"; exit 1; }
{
  # (the private server's own character sets are not installed: the default one will do)
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192;\n" "$pfb_database"
  cat "$FOLIO_ROOT/schema/biblioteca.sql"
} | ISC_USER=SYSDBA ISC_PASSWORD="$pfb_password" timeout 60 isql-fb -q -b >/dev/null ||
  { echo "cannot create the database on the private server"; exit 1; }

# folio-check as a site runs it, pointed at the private server.
export FOLIO_DATABASE="$pfb_database" FOLIO_DB_PASSWORD="$pfb_password" FOLIO_FIREBIRD_LOCK_DIR="$pfb_lock"
# The socket server's port: one where nothing listens for the first cases,
# the one it chooses itself once it runs (no port taken between a choice and
# its bind).
export FOLIO_SOCKET_PORT
FOLIO_SOCKET_PORT=$(free_port)
# checked [SECONDS]: folio-check with that time limit a step (3 unless said).
checked() {
  local started=$SECONDS status=0
  FOLIO_CHECK_TIMEOUT=${1:-3} bash "$SCRIPTS/folio-check.sh" >"$scratch/out" 2>&1 </dev/null || status=$?
  took=$((SECONDS - started))
  return "$status"
}
line() { grep -F -- "$1" "$scratch/out" | grep -q -- "^$2"; }

# The desk's programs on a port and folders of this test's own, reaching the
# private server.
mkdir -m 0700 "$scratch/desk" "$scratch/desk/run"
desk_env=(FOLIO_REGISTRY="$scratch/desk/registry.json" FOLIO_RUNTIME_DIR="$scratch/desk/run"
  QT_QPA_PLATFORM=offscreen)
env "${desk_env[@]}" timeout 60 "$bin/ServerFolio" -regserver >/dev/null 2>&1 </dev/null

case_begin "everything answers"
env "${desk_env[@]}" FOLIO_SOCKET_PORT=0 "$bin/folio-socket-server" >"$scratch/socket.port" 2>"$scratch/socket.log" </dev/null &
socket_server_pid=$!
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*listening on 127.0.0.1 port \([0-9]*\).*/\1/p' "$scratch/socket.port")
  [ -n "$port" ] && break
  sleep 0.1
done
FOLIO_SOCKET_PORT=${port:-$FOLIO_SOCKET_PORT}
# ServerFolio starts with the first request; a test build of it (with the
# sanitizers, on a busy machine) may take more than 3 seconds to.
check "folio-check succeeds" checked 20
check "Firebird answers a login and a service request" line "answers a login and a service request" ok
check "the database opens" line "opens, with the desk's" ok
check "the socket server takes connections" line "socket server: takes connections" ok
check "ServerFolio answers" line "ServerFolio: answers" ok
[ "$failures" -eq 0 ] || cat "$scratch/out" "$scratch/socket.log"
check "it says so in a few seconds ($took s)" test "$took" -le 20
kill "$socket_server_pid"
wait "$socket_server_pid" 2>/dev/null
socket_server_pid=""

case_begin "the socket server is not running"
check "folio-check fails" fails checked
check "it says nothing takes connections" line "socket server: nothing takes connections on 127.0.0.1 port $FOLIO_SOCKET_PORT" FAILED
check "and how to start it" contains "$scratch/out" "systemctl start folio-socket-server.socket"
check "Firebird still answers" line "answers a login and a service request" ok

case_begin "the Firebird server is stopped"
private_firebird_kill
check "folio-check fails" fails checked
check "it says the server is not running" line "Firebird server: not running" FAILED
check "and how to start it" contains "$scratch/out" "sudo systemctl start firebird3.0"
check "it asks no database then" fails grep -q "database " "$scratch/out"

case_begin "the Firebird server is frozen (SIGSTOP)"
private_firebird_start || echo "    (the private server did not start again)"
frozen=$(private_firebird_pid)
kill -STOP "$frozen"
check "folio-check fails" fails checked
check "within its time limits ($took s)" test "$took" -le 12
check "it names the frozen process on the lock folder" line "a frozen process holds it: $frozen" FAILED
check "it says the server took the connection and did not answer" \
  line "takes connections but did not answer a login within 3 seconds (wedged)" FAILED
check "with the mend: SIGKILL" contains "$scratch/out" "SIGKILL"
check "no Firebird process left on the lock folder" contains "$scratch/out" "make sure no process is left on the"
check "and a start" contains "$scratch/out" "sudo systemctl start firebird3.0"
kill -CONT "$frozen"
private_firebird_kill

case_begin "a Firebird server running on a C library that was replaced"
mkdir -p "$scratch/libc"
cp "$(ldd /usr/sbin/firebird | awk '$1 == "libc.so.6" { print $3 }')" "$scratch/libc/libc.so.6"
chmod -R a+rX "$scratch/libc"
private_firebird_start LD_LIBRARY_PATH="$scratch/libc" || echo "    (the private server did not start on the copy)"
rm -f "$scratch/libc/libc.so.6"
stale=$(private_firebird_pid)
check "the server maps the deleted library" grep -q "$scratch/libc/libc.so.6 (deleted)" "/proc/$stale/maps"
check "folio-check fails" fails checked
check "it says the server must be restarted" line "runs on a C library that a system update replaced" FAILED
check "create-database refuses" fails quietly env FOLIO_DB_FILE="$scratch/stale.fdb" bash "$SCRIPTS/create-database.sh"
check "saying what to do" contains "$scratch/out" "sudo systemctl restart firebird3.0"
check "having made nothing" test -z "$(find "$scratch" -maxdepth 1 -name '*stale.fdb*')"
check "backup refuses" fails quietly env FOLIO_BACKUP_DIR="$scratch/backups" bash "$SCRIPTS/backup.sh"
check "saying what to do" contains "$scratch/out" "must be restarted"
check "run-tests.sh refuses before anything else" fails quietly timeout 60 bash "$SCRIPTS/run-tests.sh"
check "saying what to do" contains "$scratch/out" "sudo systemctl restart firebird3.0"
check "and built nothing" fails contains "$scratch/out" "building the tests"
private_firebird_kill

finish
