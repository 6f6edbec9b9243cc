# Shared helpers of the set-up scripts. Sourced, not run.

FOLIO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FIREBIRD_DATA_DIR=/var/lib/firebird/3.0/data
FIREBIRD_CONF_DIR=/etc/firebird/3.0
FIREBIRD_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
FIREBIRD_LOCK_DIR=/tmp/firebird
FOLIO_DB_FILE="$FIREBIRD_DATA_DIR/biblioteca.fdb"

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    die "this step needs root: run as root or install sudo ($*)"
  fi
}
