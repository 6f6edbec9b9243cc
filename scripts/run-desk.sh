#!/usr/bin/env bash
# Runs the lending desk: installs what is missing, builds, creates the
# database BIBLIOTECA if it does not exist, and starts ServerFolio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$FOLIO_ROOT/scripts/setup.sh"

say "building"
cmake -S "$FOLIO_ROOT" -B "$FOLIO_ROOT/build" -G Ninja >/dev/null
cmake --build "$FOLIO_ROOT/build"

"$FOLIO_ROOT/scripts/create-database.sh"

# The embedded engine needs the group firebird; a user who was just added to
# it gets it here without logging in again.
in_firebird_group() { [ "$(id -u)" -eq 0 ] || id -nG | tr ' ' '\n' | grep -qx firebird; }
run() {
  if in_firebird_group; then
    "$@"
  else
    sg firebird -c "$(printf '%q ' "$@")"
  fi
}

say "starting ServerFolio"
run "$FOLIO_ROOT/build/bin/ServerFolio"
