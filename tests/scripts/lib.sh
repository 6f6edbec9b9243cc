# Helpers of the tests of the site scripts. Sourced by each test, which runs
# as root (as CI does) against scratch files of its own: never the desk's
# database, never Firebird's configuration.

set -uo pipefail
FOLIO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SCRIPTS="$FOLIO_ROOT/scripts"

# A scratch folder that the Firebird server (user firebird) can reach too.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/folio-scripts.XXXXXX")
chown firebird:firebird "$scratch"
chmod 2770 "$scratch"
trap 'rm -rf "$scratch"' EXIT
# The tests' Firebird server on localhost has this SYSDBA password (see
# scripts/firebird-server.sh); the site scripts have no default of their own.
export FOLIO_DB_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}"
# The site's settings file of this machine stays out of the tests.
export FOLIO_SETTINGS_FILE="$scratch/folio.env"
# An embedded engine that a test opens keeps its locks in the scratch folder,
# never in the lock folder of the Firebird server that everyone shares.
mkdir -m 0700 "$scratch/lock"
export FIREBIRD_LOCK="$scratch/lock"

failures=0
current=""

# case_begin NAME: starts a group of checks.
case_begin() {
  current=$1
  printf -- '--- %s\n' "$current"
}

# check WHAT COMMAND...: a check that passes when COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@"; then
    printf '    ok: %s\n' "$what"
  else
    printf '    FAILED: %s (%s)\n' "$what" "$current"
    failures=$((failures + 1))
  fi
}

# fails COMMAND...: COMMAND fails.
fails() { ! "$@"; }

# quietly COMMAND...: runs COMMAND without standard input (as CI does), its
# output kept in $scratch/out.
quietly() { "$@" >"$scratch/out" 2>&1 </dev/null; }

# contains FILE TEXT: FILE holds TEXT.
contains() { grep -qF -- "$2" "$1"; }

# Runs isql-fb on a scratch database through the Firebird server, the script
# on standard input; isql_create runs a script that creates a database (its
# CREATE DATABASE naming localhost:FILE).
isql() {
  ISC_USER=SYSDBA ISC_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}" timeout 60 isql-fb -q -b "localhost:$1"
}
isql_create() { ISC_USER=SYSDBA ISC_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}" timeout 60 isql-fb -q -b; }

# The first column of a one-row query, trimmed.
scalar() {
  printf 'SET HEADING OFF;\n%s;\n' "$2" | isql "$1" | awk 'NF { print $1; exit }'
}

# hold_attachment FILE: an attachment of the Firebird server's to the scratch
# database FILE that stays until release_attachment; returns once the server
# shows it.
hold_attachment() {
  local others
  mkfifo "$scratch/holder.$$"
  ISC_USER=SYSDBA ISC_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}" timeout 300 \
    isql-fb -q "localhost:$1" <"$scratch/holder.$$" >/dev/null &
  holder=$!
  exec 7>"$scratch/holder.$$"
  printf 'SELECT 1 FROM RDB$DATABASE;\n' >&7
  for _ in $(seq 1 300); do
    others=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0;\n' |
      ISC_USER=SYSDBA ISC_PASSWORD="${FOLIO_DB_PASSWORD:-quillpond}" timeout 60 isql-fb -q "localhost:$1" 2>/dev/null | awk 'NF { print $1; exit }')
    [ "${others:-0}" -ge 1 ] && return 0
    sleep 0.1
  done
  return 1
}

release_attachment() {
  exec 7>&-
  wait "$holder"
  rm -f "$scratch/holder.$$"
}

finish() {
  if [ "$failures" -gt 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
  fi
  printf 'every check passed\n'
}
