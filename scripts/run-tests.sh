#!/usr/bin/env bash
# Runs every test: installs what is missing, starts a Firebird server on
# 127.0.0.1, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs ctest. A C++ file that does not follow .clang-format fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$FOLIO_ROOT/scripts/setup.sh"
"$FOLIO_ROOT/scripts/check-format.sh"
"$FOLIO_ROOT/scripts/firebird-server.sh"

build="$FOLIO_ROOT/build-tests"
say "building the tests"
cmake -S "$FOLIO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIO_SANITIZE=ON >/dev/null
cmake --build "$build"

say "running the tests"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
