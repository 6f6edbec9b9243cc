#!/usr/bin/env bash
# Fails when a C++ file of the project does not follow .clang-format.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$FOLIO_ROOT"

# One version, the one .clang-format was written for: another formats some
# lines differently, and the check would fail (or pass) on a machine's whim.
format=clang-format-14
command -v "$format" >/dev/null || die "$format is missing (scripts/setup.sh installs it)"
bad=()
while IFS= read -r -d '' file; do
  if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
    bad+=("$file")
  fi
done < <(git ls-files -z '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted (run %s -i on them):\n' "$format" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
say "every C++ file follows .clang-format"
