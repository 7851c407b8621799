#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in their own build folder and
# runs each one.
#   FUZZ_SECONDS   how long each target runs (default 60); 0 runs each target
#                  over its seeds only, once (what CI does).
#   FUZZ_TARGETS   the targets to run, by folder name (default: every one).
#   FUZZ_BUILD_DIR the build folder (default <checkout>/build-fuzz); new inputs
#                  are kept in its corpus/<target>, crashes in its crashes/.
#   JOBS           parallel compile jobs (default: nproc).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
dir="${FUZZ_BUILD_DIR:-$top/build-fuzz}"
jobs="${JOBS:-$(nproc)}"

# Line tables only: enough for the sanitizers' reports, cheap to compile.
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Check \
  -DCMAKE_C_FLAGS_CHECK="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_CHECK="-O1 -gline-tables-only" \
  -DONDREL_FUZZ=ON -DONDREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target OndrelFuzzers

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  targets=()
  for folder in "$top"/fuzz/*/; do targets+=("$(basename "$folder")"); done
fi

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for name in "${targets[@]}"; do
  program="$dir/fuzz/fuzz-$name"
  seeds="$top/fuzz/$name/seeds"
  echo "== $name"
  if [ "$seconds" = 0 ]; then
    # Each seed once; nothing is written.
    "$program" -runs=0 "$seeds" 2>&1 | tail -n 3 || failed+=("$name")
  else
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus" "$dir/crashes"
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" "$corpus" "$seeds" 2>&1 \
      | grep -v '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' || failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
