#!/usr/bin/env bash
# Runs the build folder's tests (ctest), then once more those that failed, and
# lists every case that failed at its first run: a case that passes only on
# its second run is named at the end, never passed over in silence.
# At the end it prints each desktop case's longest main-thread stall (the
# files the cases write into e2e-stalls/), longest first, and the database
# work each case's Ondrel did on its main thread (e2e-main-database/).
# Usage: scripts/run-tests.sh BUILD_DIR JOBS TIMEOUT [ctest arguments...]
# The exit status is that of the second run (0 when the first passed).
set -uo pipefail
build=$1 jobs=$2 timeout=$3
shift 3
cd "$build" || exit 2

# Each desktop case writes "<ms>\t<verdict>\t<case>\t<what held the loop>\t<what it waited on>" there.
stalls_dir=e2e-stalls
rm -rf "$stalls_dir"
# Each desktop case whose Ondrel's main thread touched a database writes
# "<verdict>\t<case>\t<database and statement, and what was delivered>\t<frames>" there.
database_dir=e2e-main-database
rm -rf "$database_dir"

print_stalls() {
  compgen -G "$stalls_dir/*.tsv" >/dev/null || return 0
  local total stalled
  total=$(cat "$stalls_dir"/*.tsv | wc -l)
  stalled=$(cat "$stalls_dir"/*.tsv | awk -F'\t' '$1 > 0' | wc -l)
  echo
  echo "run-tests: longest main-thread stall of each desktop case after its launch" \
       "($stalled of $total cases stalled for 100 ms or more; over 250 ms fails a case unless allowed):"
  cat "$stalls_dir"/*.tsv | awk -F'\t' '$1 > 0' | sort -t$'\t' -k1,1nr |
    awk -F'\t' '{ printf "  %6d ms  %-7s  %-8s  %s\n           %s\n", $1, $2, ($5 == "" ? "-" : $5), $3, $4 }'
}

print_database() {
  compgen -G "$database_dir/*.tsv" >/dev/null || return 0
  echo
  echo "run-tests: database work on Ondrel's main thread after its launch (a use not allowed fails its case):"
  cat "$database_dir"/*.tsv | sort -t$'\t' -k3,3 -k2,2 |
    awk -F'\t' '{ printf "  %-7s  %s\n           %s\n", $1, $2, $3 }'
}

print_summaries() {
  print_stalls
  print_database
}

first_status=0
ctest --output-on-failure -j "$jobs" --timeout "$timeout" "$@" || first_status=$?
if [ "$first_status" -eq 0 ]; then
  print_summaries
  exit 0
fi

failed_log=Testing/Temporary/LastTestsFailed.log
if [ ! -s "$failed_log" ]; then
  echo "run-tests: ctest failed (status $first_status) without naming a failed case" >&2
  print_summaries
  exit "$first_status"
fi
# Each line is "NUMBER:NAME".
mapfile -t first_failures < <(cut -d: -f2- "$failed_log")
cp "$failed_log" Testing/Temporary/FirstRunFailed.log
echo
echo "run-tests: ${#first_failures[@]} case(s) failed at the first run; running them once more:"
printf '  %s\n' "${first_failures[@]}"

second_status=0
ctest --rerun-failed --output-on-failure -j "$jobs" --timeout "$timeout" "$@" || second_status=$?

still=()
if [ "$second_status" -ne 0 ] && [ -s "$failed_log" ]; then
  mapfile -t still < <(cut -d: -f2- "$failed_log")
fi
echo
echo "run-tests: cases that needed a second run:"
for name in "${first_failures[@]}"; do
  verdict="passed on the second run"
  for s in "${still[@]+"${still[@]}"}"; do
    [ "$s" = "$name" ] && verdict="FAILED both runs"
  done
  echo "  $name: $verdict"
done
print_summaries
exit "$second_status"
