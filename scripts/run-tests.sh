#!/usr/bin/env bash
# Runs every test: installs what is missing, starts a Firebird server on
# 127.0.0.1, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs ctest; then builds the tests that serve desks' links side by side
# (test_desks, test_remote, with the programs they start) with
# ThreadSanitizer and runs them again. A C++ file that does not follow
# .clang-format fails the run. Arguments go to the first ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A Firebird server that runs on a C library replaced since it started can
# hang the tests' tools, and with them every connection to it: it is
# restarted first (what to do is said), not worked around.
refuse_stale_firebird

# The names of the tests that failed in the last ctest run in build ($2 said
# after each, when given); a run that failed without one (a build step, a
# ctest fault) is named as such.
failed_tests() {
  local log="$1/Testing/Temporary/LastTestsFailed.log" suffix="${2:+ ($2)}"
  if [ -s "$log" ]; then
    sed -e 's/^[0-9]*://' -e "s/\$/$suffix/" "$log"
  else
    printf 'ctest in %s failed%s\n' "$1" "$suffix"
  fi
}

"$FOLIO_ROOT/scripts/setup.sh"
"$FOLIO_ROOT/scripts/check-format.sh"
"$FOLIO_ROOT/scripts/firebird-server.sh"

# ccache, where the machine has it, lets the two builds share the work of
# files they compile alike.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

build="$FOLIO_ROOT/build-tests"
say "building the tests"
cmake -S "$FOLIO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIO_SANITIZE=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build"

say "running the tests"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# A test that fails fails the run, also one that would pass when run again:
# a test that fails now and then shows a fault (of the code or of the test)
# that is to be found, not hidden. ctest prints each failed test's output
# above; the run ends with their names, after the ThreadSanitizer pass.
failed=()
if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"; then
  mapfile -t failed < <(failed_tests "$build")
fi

# The links' threads under ThreadSanitizer, in ServerFolio and the socket
# server as the tests start them. Every process writes its reports into
# $reports; any report fails the run, also one of a program that a test
# started and did not look at. Qt runs without glib's event loop (whose
# dispatch sits under every slot and is not instrumented); what Qt's and
# libfbclient's own code does is not taken for a race of ours
# (ignore_noninstrumented_modules); tests/tsan.supp says what else is let
# pass, and why. A forking test (QProcess) goes on after the fork.
tsan="$FOLIO_ROOT/build-tsan"
say "building the threaded tests with ThreadSanitizer"
cmake -S "$FOLIO_ROOT" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIO_TSAN=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$tsan" --target test_desks test_remote

say "running them"
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
QT_NO_GLIB=1 \
  TSAN_OPTIONS="suppressions=$FOLIO_ROOT/tests/tsan.supp:ignore_noninstrumented_modules=1:die_after_fork=0:log_path=$reports/tsan" \
  ctest --test-dir "$tsan" -R '^(test_desks|test_remote)$' --output-on-failure -j "$(nproc)" ||
  mapfile -t -O "${#failed[@]}" failed < <(failed_tests "$tsan" "under ThreadSanitizer")
found=0
for report in "$reports"/tsan*; do
  if [ -s "$report" ]; then
    cat "$report" >&2
    found=1
  fi
done
[ "$found" = 0 ] || die "ThreadSanitizer reported a race (above)"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed (their output is above):\n' >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
say "every test passed"
