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

# Runs isql-fb with the embedded engine on a scratch database, the script
# on standard input.
isql() { ISC_USER=SYSDBA timeout 60 isql-fb -q -b "$1"; }

# The first column of a one-row query, trimmed.
scalar() {
  printf 'SET HEADING OFF;\n%s;\n' "$2" | isql "$1" | awk 'NF { print $1; exit }'
}

finish() {
  if [ "$failures" -gt 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
  fi
  printf 'every check passed\n'
}
