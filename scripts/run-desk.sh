#!/usr/bin/env bash
# Runs the lending desk: installs what is missing, builds, creates the
# database BIBLIOTECA if it does not exist, registers ServerFolio, starts the
# socket server in the background when it is not running, and opens the
# desk's client, ClientFolio, in the foreground; the script ends when the
# client is closed. ServerFolio is started by the socket server when the
# client's first request arrives, and ends after the client's connection.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

"$FOLIO_ROOT/scripts/setup.sh"

say "building"
cmake -S "$FOLIO_ROOT" -B "$FOLIO_ROOT/build" -G Ninja >/dev/null
cmake --build "$FOLIO_ROOT/build"

# Creates BIBLIOTECA when it is missing; stops here, saying what to do, when
# the file there is not a usable database.
"$FOLIO_ROOT/scripts/create-database.sh"

# The embedded engine opens the database file itself, so its user must be in
# the group firebird, which may read and change every database of Firebird's
# data folder, with no password: this route is for one trusted user on one
# machine. A library with other users on the machine, or several desks,
# installs the package, which reaches the database through the Firebird
# server with a login per librarian. A user who was just added to the group
# gets it here without logging in again.
desk_user="${SUDO_USER:-$(id -un)}"
if [ "$desk_user" != root ] && ! id -nG "$desk_user" | tr ' ' '\n' | grep -qx firebird; then
  say "adding $desk_user, the one trusted user of this desk, to the group firebird"
  as_root usermod -a -G firebird "$desk_user"
fi
in_firebird_group() { [ "$(id -u)" -eq 0 ] || id -nG | tr ' ' '\n' | grep -qx firebird; }
run() {
  if in_firebird_group; then
    "$@"
  else
    sg firebird -c "$(printf '%q ' "$@")"
  fi
}

run_in_background() {
  if in_firebird_group; then
    nohup "$@" >>"$socket_log" 2>&1 </dev/null &
  else
    sg firebird -c "nohup $(printf '%q ' "$@") >>$(printf '%q' "$socket_log") 2>&1 </dev/null &"
  fi
}

# ServerFolio's embedded engine (started by the socket server, so it takes
# the socket server's environment) keeps its locks in a folder of this
# desk's own, never in the lock folder of a Firebird server that may run on
# the machine: a ServerFolio stopped in a debugger then holds nothing the
# server waits for.
export FIREBIRD_LOCK="$FOLIO_ROOT/build/firebird-lock"
mkdir -p -m 0700 "$FIREBIRD_LOCK"

socket_server="$FOLIO_ROOT/build/bin/folio-socket-server"
socket_port="${FOLIO_SOCKET_PORT:-211}"
socket_log="$FOLIO_ROOT/build/folio-socket-server.log"
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$socket_port") 2>/dev/null; }

# Port 211 is below 1024: the socket server gets the right to bind it. A new
# build of the program loses the right, so it is granted after every build,
# unless something already listens there (the installed socket unit, or a
# socket server of an earlier run), which then serves the desk.
grant_port() {
  if [ "$socket_port" -lt 1024 ] && ! getcap "$socket_server" 2>/dev/null | grep -q cap_net_bind_service; then
    say "granting folio-socket-server the right to bind port $socket_port"
    as_root setcap cap_net_bind_service=+ep "$socket_server" ||
      say "warning: setcap failed; only root can run the socket server on port $socket_port"
  fi
}

say "registering ServerFolio"
run "$FOLIO_ROOT/build/bin/ServerFolio" -regserver

if listening; then
  if systemctl is-active --quiet folio-socket-server.socket 2>/dev/null; then
    say "the installed socket unit listens on 127.0.0.1 port $socket_port; it serves this desk"
  else
    say "the socket server already listens on 127.0.0.1 port $socket_port"
  fi
else
  grant_port
  say "starting the socket server on 127.0.0.1 port $socket_port (log: $socket_log)"
  run_in_background "$socket_server"
  for _ in $(seq 1 50); do
    listening && break
    sleep 0.1
  done
  listening || die "the socket server does not listen; see $socket_log"
fi

say "opening ClientFolio (ServerFolio starts with the first request)"
"$FOLIO_ROOT/build/bin/ClientFolio"
