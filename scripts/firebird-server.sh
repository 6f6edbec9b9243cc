#!/usr/bin/env bash
# Starts the Firebird server on 127.0.0.1 for the tests, with the SYSDBA
# password of the setting FOLIO_DB_PASSWORD (for the tests' server on a
# development machine, default "quillpond"). A server that listens beyond
# this machine is never given that password: the script then stops and says
# how to change it. Safe to run again.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/common.sh"

password="${FOLIO_DB_PASSWORD:-$FOLIO_OLD_DEFAULT_PASSWORD}"
service=/etc/init.d/firebird3.0
refuse_old_default "$password" localhost:BIBLIOTECA
refuse_stale_firebird

server_running() { pidof firebird >/dev/null 2>&1; }

# Does the server accept SYSDBA with the password? The password goes through
# the environment, never the command line. A server that takes the connection
# but does not answer ends the script: restarting it under other programs'
# work is not this script's call.
password_works() {
  local status=0
  ISC_USER=SYSDBA ISC_PASSWORD="$password" timeout --kill-after=5 10 \
    fbsvcmgr localhost:service_mgr info_server_version >/dev/null 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    die "the Firebird server on localhost takes connections but did not answer within 10 seconds; \
see /var/log/firebird/firebird3.0.log, and restart it (sudo $service restart) once nobody works"
  fi
  return "$status"
}

if server_running && password_works; then
  exit 0
fi

# The password is set with the server stopped, through the embedded engine.
set_sysdba_password "$password"
for _ in $(seq 1 50); do
  if password_works; then
    exit 0
  fi
  sleep 0.2
done
die "the Firebird server did not answer on localhost within 10 seconds of its start; see /var/log/firebird/firebird3.0.log"
