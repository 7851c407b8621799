#!/usr/bin/env bash
# Measures what a CI machine with two cores pays for a build:
#   1. cold: a clean configure + build with an empty compiler cache, then every test;
#   2. warm: a second clean configure + build, the cache now full.
# Dependencies are installed first (not timed). The build folder and the cache
# are private (build-timing/{build,ccache} in the checkout), so a developer's
# build/ and ~/.cache/ccache are left alone; the cache is wiped at the start.
#
# Environment: CORES (taskset list, default 0,1), JOBS (default: the number of
# those cores), TIMING_DIR (default <checkout>/build-timing), RUN_TESTS (default 1),
# CMAKE_ARGS (extra configure arguments, e.g. -DONDREL_PCH=OFF to compare).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cores="${CORES:-0,1}"
jobs="${JOBS:-$(taskset -c "$cores" nproc)}"
dir="${TIMING_DIR:-$top/build-timing}"
run_tests="${RUN_TESTS:-1}"
read -r -a extra_args <<< "${CMAKE_ARGS:-}"

bash "$top/scripts/install-deps.sh"

export CCACHE_DIR="$dir/ccache"
rm -rf "$dir"
mkdir -p "$dir"
command -v ccache >/dev/null && ccache --max-size=20G >/dev/null

pin=(taskset -c "$cores")
now() { date +%s; }
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# The processor time (user + system, seconds) of everything this script has
# waited for so far, into CPU. Other work on the machine stretches the wall
# clock much more than this, though contention inflates it too. `times` must run
# in this shell: in a command substitution it would see only the subshell's
# children, none.
cpu() {
  times > "$dir/.times"
  CPU=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
                      printf "%d", t }' "$dir/.times")
}

# Both builds use the same folder, as a developer's or CI's rebuild does: with
# debug information ccache keys on the folder a file is compiled in.
build="$dir/build"

# clean_build <log>: configure and build from nothing.
clean_build() {
  rm -rf "$build"
  "${pin[@]}" cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Check -DONDREL_TEST_CHANNELS=ON \
    "${extra_args[@]}" > "$1" 2>&1
  "${pin[@]}" cmake --build "$build" -j "$jobs" >> "$1" 2>&1 || { echo "build-timing: the build failed, see $1"; exit 1; }
}

cache_line() {
  command -v ccache >/dev/null || { echo "ccache: not installed"; return; }
  ccache --show-stats | awk '
    /^ *Hits:/ {hits=$2} /^ *Misses:/ {misses=$2} /^Uncacheable calls:/ {unc=$3}
    END {printf "ccache: %d hits, %d misses, %d uncacheable\n", hits, misses, unc}'
}

echo "build-timing: $jobs jobs on cores $cores, folders in $dir, load average $(cut -d' ' -f1-3 /proc/loadavg)"
command -v ccache >/dev/null && ccache --zero-stats >/dev/null

start=$(now); cpu; start_cpu=$CPU
clean_build "$dir/cold.log"
built=$(now); cpu; built_cpu=$CPU
test_status=0
if [ "$run_tests" = 1 ]; then
  (cd "$build" && "${pin[@]}" ctest --output-on-failure -j "$jobs" --timeout 600) > "$dir/cold-tests.log" 2>&1 \
    || test_status=$?
fi
tested=$(now); cpu; tested_cpu=$CPU
cold_cache="$(cache_line)"

command -v ccache >/dev/null && ccache --zero-stats >/dev/null
warm_start=$(now); cpu; warm_start_cpu=$CPU
clean_build "$dir/warm.log"
warm_end=$(now); cpu; warm_end_cpu=$CPU
warm_cache="$(cache_line)"

echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine stretches wall times, and cpu times less)"
echo "cold build:  $(minutes $((built - start))) wall, $(minutes $((built_cpu - start_cpu))) cpu   ($cold_cache)"
if [ "$run_tests" = 1 ]; then
  echo "cold tests:  $(minutes $((tested - built))) wall, $(minutes $((tested_cpu - built_cpu))) cpu   ($(grep -E 'tests passed|tests failed' "$dir/cold-tests.log" || echo 'no summary'))"
  grep -A50 'The following tests FAILED' "$dir/cold-tests.log" || true
fi
echo "cold total:  $(minutes $((tested - start))) wall   (goal: 40m00s with the tests)"
echo "warm build:  $(minutes $((warm_end - warm_start))) wall, $(minutes $((warm_end_cpu - warm_start_cpu))) cpu   ($warm_cache)   (goal: 5m00s)"
if command -v ccache >/dev/null; then
  echo "cache size:  $(du -sh "$CCACHE_DIR" | cut -f1)"
fi
exit "$test_status"
