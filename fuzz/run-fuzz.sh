#!/usr/bin/env bash
# Builds the fuzz target with clang (build-fuzz/), writes the seed corpus and
# fuzzes the readers of outside bytes for SECONDS (default 60) with JOBS
# workers (default 2). The corpus grows in build-fuzz/corpus; a crash is
# kept as build-fuzz/crash-* and ends the run with a non-zero status.
#   fuzz/run-fuzz.sh [SECONDS] [JOBS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
seconds=${1:-60}
jobs=${2:-2}

install_missing clang libclang-rt-14-dev

build="$FOLIO_ROOT/build-fuzz"
say "building the fuzz target"
CXX=clang++ cmake -S "$FOLIO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLIO_FUZZ=ON -DFOLIO_SANITIZE=ON -DFOLIO_TESTS=OFF >/dev/null
cmake --build "$build" --target folio-fuzz folio-fuzz-seeds

mkdir -p "$build/corpus" "$build/seeds"
"$build/bin/folio-fuzz-seeds" "$build/seeds"

say "fuzzing for $seconds s with $jobs workers"
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# -fork keeps one corpus for every worker and stops at the first crash.
./bin/folio-fuzz -fork="$jobs" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$build/" -print_final_stats=1 \
  "$build/corpus" "$build/seeds"
