#!/usr/bin/env bash
# folio-check: says in a few seconds whether each part the desks depend on
# answers, and how to mend each one that does not:
#
#   - the Firebird server: running, on the C library the system has now,
#     no process of its lock folder frozen, its port open, a login and a
#     service request answered;
#   - the database BIBLIOTECA: it opens and holds the desk's tables;
#   - the socket server: it takes a connection on 127.0.0.1;
#   - ServerFolio: the socket server has it create the desk's module.
#
# Every step has a time limit (FOLIO_CHECK_TIMEOUT seconds, default 5; a
# tool is asked to end with SIGTERM first). It changes nothing. The database
# is FOLIO_DATABASE (default localhost:BIBLIOTECA) as FOLIO_DB_USER, with the
# site's password (FOLIO_DB_PASSWORD_FILE, FOLIO_DB_PASSWORD or
# /etc/folio/sysdba.password); the socket server's port is FOLIO_SOCKET_PORT
# (default 211). Exit status: 0 when everything answers, 1 otherwise.
set -uo pipefail
site_script=true
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

case "${1:-}" in
  "") ;;
  -h | --help)
    sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
  *) die "unknown argument: $1 (folio-check takes none; see --help)" ;;
esac

limit="${FOLIO_CHECK_TIMEOUT:-5}"
[[ "$limit" =~ ^[1-9][0-9]{0,2}$ ]] || die "FOLIO_CHECK_TIMEOUT must be a whole number of seconds from 1 to 999"
database="${FOLIO_DATABASE:-localhost:BIBLIOTECA}"
socket_port="${FOLIO_SOCKET_PORT:-211}"
failures=0

ok() { printf 'ok      %s\n' "$1"; }
# failed WHAT MEND...: a part that does not answer, and the lines of its mend.
failed() {
  printf 'FAILED  %s\n' "$1"
  shift
  local line
  for line in "$@"; do
    printf '        %s\n' "$line"
  done
  failures=$((failures + 1))
}

# limited COMMAND...: COMMAND within the limit, SIGTERM first, SIGKILL two
# seconds later; 124 or 137 when the limit passed.
limited() { timeout --kill-after=2 "$limit" "$@"; }

# Where the Firebird server of the database listens: its host and port.
case "$database" in
  *:*) server=${database%%:*} ;;
  *) server=localhost ;;
esac
host=${server%%/*}
port=3050
[ "$host" = "$server" ] || port=${server#*/}
local_server=false
case "$host" in
  localhost | 127.* | ::1) local_server=true ;;
esac
service="$server:service_mgr"

wedge_mend=(
  "Mend, when no desk can work anyway: end the guardian and the server with SIGKILL"
  "(sudo pkill -KILL -x fbguard; sudo pkill -KILL -x firebird), make sure no process is left on the"
  "lock folder $FIREBIRD_LOCK_DIR (sudo fuser -v $FIREBIRD_LOCK_DIR/*: end those too, then"
  "sudo rm -f $FIREBIRD_LOCK_DIR/fb_*), and start it: sudo systemctl start firebird3.0."
  "A plain restart does not mend it while a frozen or dead holder's lock stays in that folder."
)

# --- the Firebird server's processes (on this machine) ----------------------
server_up=true
if $local_server; then
  pids=$(firebird_server_pids)
  if [ -z "$pids" ]; then
    server_up=false
    failed "Firebird server: not running (no firebird process on the lock folder $FIREBIRD_LOCK_DIR)" \
      "Mend: sudo systemctl start firebird3.0, then see /var/log/firebird/firebird3.0.log if it stops again."
  else
    stale=$(stale_firebird_pids)
    if [ -n "$stale" ]; then
      failed "Firebird server: process $(paste -sd ' ' <<<"$stale") runs on a C library that a system update replaced" \
        "Mend: restart it when no desk works (sudo systemctl restart firebird3.0); on a site Debian's" \
        "needrestart does it after each update. Until then a new connection or tool may hang."
    else
      ok "Firebird server: running (process $(paste -sd ' ' <<<"$pids")), on the current C library"
    fi
    # A process frozen (stopped by a signal or a debugger) that maps a
    # file of the lock folder holds whatever it held, for as long as it is.
    frozen=()
    for proc in /proc/[0-9]*; do
      [ -r "$proc/stat" ] || continue
      state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "$proc/stat" 2>/dev/null)
      case "$state" in
        T | t) ;;
        *) continue ;;
      esac
      if grep -qF " $FIREBIRD_LOCK_DIR/" "$proc/maps" 2>/dev/null; then
        frozen+=("${proc#/proc/} ($(cat "$proc/comm" 2>/dev/null))")
      fi
    done
    if [ ${#frozen[@]} -gt 0 ]; then
      failed "Firebird's lock folder $FIREBIRD_LOCK_DIR: a frozen process holds it: ${frozen[*]}" \
        "Every connection that needs what it holds waits until it goes on." \
        "Mend: let it go on (sudo kill -CONT PID) or end it; if the server still does not answer," \
        "${wedge_mend[@]}"
    fi
  fi
fi

# --- its port, a login and a service request -------------------------------
if $server_up; then
  if ! limited bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null; then
    server_up=false
    failed "Firebird server: nothing takes connections on $host port $port" \
      "Mend: start it (sudo systemctl start firebird3.0); check RemoteServicePort and RemoteBindAddress in $FIREBIRD_CONF_DIR/firebird.conf."
  fi
fi
password=""
if $server_up; then
  if ! password=$(db_password 2>&1); then
    failed "Firebird login: not tried, there is no database password" "$password"
    password=""
    server_up=false
  fi
fi
if $server_up; then
  status=0
  output=$(ISC_USER="${FOLIO_DB_USER:-SYSDBA}" ISC_PASSWORD="$password" limited fbsvcmgr "$service" info_server_version 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    ok "Firebird server: answers a login and a service request ($(grep -m1 -o 'Firebird [0-9.]*' <<<"$output" || printf 'version read'))"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    server_up=false
    failed "Firebird server: takes connections but did not answer a login within $limit seconds (wedged)" \
      "${wedge_mend[@]}"
  elif grep -qiE 'user name and password are not defined|login' <<<"$output"; then
    server_up=false
    failed "Firebird server: refused the login of ${FOLIO_DB_USER:-SYSDBA} ($(head -n 1 <<<"$output"))" \
      "Mend: give the right password (FOLIO_DB_PASSWORD_FILE or /etc/folio/sysdba.password; 'sudo folio-sysdba-password --new' makes a new SYSDBA one)."
  else
    server_up=false
    failed "Firebird server: the service request failed: $(head -n 2 <<<"$output" | paste -sd ' ')" \
      "Mend: see /var/log/firebird/firebird3.0.log."
  fi
fi

# --- BIBLIOTECA -------------------------------------------------------------
if $server_up; then
  status=0
  output=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN (%s);\n' \
    "$(schema_objects TABLE | sed "s/.*/'&'/" | paste -sd ,)" |
    ISC_USER="${FOLIO_DB_USER:-SYSDBA}" ISC_PASSWORD="$password" limited isql-fb -q -b "$database" 2>&1) || status=$?
  tables=$(schema_objects TABLE | wc -l)
  if [ "$status" -eq 0 ] && [ "$(awk 'NF { print $1; exit }' <<<"$output")" = "$tables" ]; then
    ok "database $database: opens, with the desk's $tables tables"
  elif [ "$status" -eq 0 ]; then
    failed "database $database: opens, but it is not a whole BIBLIOTECA (tables missing)" \
      "Mend: point FOLIO_DATABASE and the alias BIBLIOTECA at the right file, or restore the last backup (folio-restore)."
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    failed "database $database: did not open within $limit seconds" \
      "The server answered its service request, so the database itself is held: a long" \
      "shutdown, a restore, or a frozen attachment. If it stays so:" "${wedge_mend[@]}"
  elif grep -q 'already opened with engine instance' <<<"$output"; then
    failed "database $database: another engine holds the file (a desk's ServerFolio with the embedded engine)" \
      "Mend: close that desk, or have every desk reach the database through the Firebird server (FOLIO_DATABASE=localhost:BIBLIOTECA)."
  elif grep -qiE 'No such file|I/O error|Error while trying to open' <<<"$output"; then
    failed "database $database: its file cannot be opened ($(grep -m1 -iE 'No such file|I/O error|Error while' <<<"$output"))" \
      "Mend: create it (sudo folio-create-database) or restore the last backup (sudo folio-restore FILE)."
  elif grep -qiE 'shutdown' <<<"$output"; then
    failed "database $database: it is shut down" \
      "Mend: bring it online when the work that shut it is over (sudo gfix -online normal localhost:BIBLIOTECA)."
  else
    failed "database $database: does not open: $(grep -v '^$' <<<"$output" | head -n 2 | paste -sd ' ')" \
      "Mend: see /var/log/firebird/firebird3.0.log."
  fi
fi

# --- the socket server and ServerFolio --------------------------------------
socket_up=true
if ! limited bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0"' "$socket_port" 2>/dev/null; then
  socket_up=false
  failed "socket server: nothing takes connections on 127.0.0.1 port $socket_port" \
    "Mend: sudo systemctl start folio-socket-server.socket (an installed desk PC), or scripts/run-desk.sh in the source tree."
else
  ok "socket server: takes connections on 127.0.0.1 port $socket_port"
fi
if $socket_up; then
  # ["create", "ServerFolio.RDMPrincipal"], then its answer ["object", id]:
  # the socket server starts ServerFolio if none runs, and ServerFolio
  # makes the desk's module. The connection's end releases it.
  status=0
  answer=$(limited bash -c '
    exec 3<>"/dev/tcp/127.0.0.1/$0" || exit 3
    printf "\x00\x00\x00\x22\x82\x66create\x78\x18ServerFolio.RDMPrincipal" >&3
    length=$(head -c 4 <&3 | od -An -tu1 | awk "NF == 4 { print \$1 * 16777216 + \$2 * 65536 + \$3 * 256 + \$4 }")
    [ -n "$length" ] && [ "$length" -le 65536 ] || exit 0
    head -c "$length" <&3 | od -An -c | tr -d " \n"' "$socket_port" 2>/dev/null) || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    failed "ServerFolio: the socket server took the request but no answer came within $limit seconds" \
      "Mend: look at ServerFolio's window or log (journalctl -u folio-socket-server.service); if it hangs," \
      "end it (the socket server starts a new one at the next desk's request)."
  elif grep -q 'object' <<<"$answer"; then
    ok "ServerFolio: answers (the socket server had it create the desk's module)"
  elif grep -q 'error' <<<"$answer"; then
    failed "ServerFolio: the socket server answered an error: $(sed 's/\\[0-9]\{3\}/ /g; s/^.*error//' <<<"$answer" | tr -cd '[:print:]' | head -c 200)" \
      "Mend: see journalctl -u folio-socket-server.service (or the socket server's log); is ServerFolio registered (ServerFolio -regserver)?"
  else
    failed "ServerFolio: the socket server closed the connection without an answer" \
      "Mend: see journalctl -u folio-socket-server.service (or the socket server's log)."
  fi
fi

if [ "$failures" -gt 0 ]; then
  printf '%d part(s) do not answer; the mends are above.\n' "$failures"
  exit 1
fi
printf 'everything answers.\n'
