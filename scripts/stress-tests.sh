#!/usr/bin/env bash
# Runs the desktop cases and the live tests again and again while stress-ng
# keeps the same cores busy, then prints how often each case passed.
# Builds nothing: run `make build` first.
#
#   scripts/stress-tests.sh [-n COUNT] [-c CORES] [-s FIRST] [-b BUILD_DIR] [FILTER]
#
#   FILTER  an extended regular expression over "Suite.Case" names (default: all)
#   -n      how many rounds (default 10)
#   -c      how many cores the tests and the load share (default 2)
#   -s      the first of those cores: FIRST .. FIRST+CORES-1 (default 0), so two
#           runs on one machine can keep to cores of their own
#   -b      the build folder (default build)
#
# The desktop cases run through ctest, which keeps their rules on how many
# private desktops run at once; the live tests (suites whose name holds "Live"
# in the unit programs) run from their programs. Each round's output is kept in
# BUILD_DIR/stress-logs/. Exits 1 when any case failed in any round.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

count=10
cores=2
first=0
build="$top/build"
while getopts "n:c:s:b:h" option; do
  case "$option" in
    n) count="$OPTARG" ;;
    c) cores="$OPTARG" ;;
    s) first="$OPTARG" ;;
    b) build="$(cd "$OPTARG" && pwd)" ;;
    *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter="${1:-.}"
if ! [[ "$count" =~ ^[1-9][0-9]*$ && "$cores" =~ ^[1-9][0-9]*$ && "$first" =~ ^[0-9]+$ ]]; then
  echo "stress-tests: -n and -c take a whole number from 1, -s one from 0" >&2
  exit 2
fi
if ((first + cores > $(nproc))); then
  echo "stress-tests: this machine has $(nproc) cores, not $((first + cores))" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "stress-tests: no build in $build (run make build first)" >&2
  exit 2
fi

if ! command -v stress-ng >/dev/null 2>&1; then
  echo "stress-tests: installing stress-ng"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends stress-ng
fi

cpus="$first-$((first + cores - 1))"
logs="$build/stress-logs"
rm -rf "$logs"
mkdir -p "$logs"

# The desktop cases that match (ctest names them Suite.Case).
mapfile -t desktop_cases < <(ctest --test-dir "$build" -N -L '^e2e$' 2>/dev/null |
  sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p' | grep -E -- "$filter" || true)
# The live tests that match, by program: "program<TAB>Suite.Case".
live_cases=()
for program in "$build"/tests/*/*Tests; do
  [ -x "$program" ] || continue
  case "$program" in */e2e/*) continue ;; esac
  while IFS= read -r name; do
    live_cases+=("$program"$'\t'"$name")
  done < <(QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests --gtest_filter='*Live*' 2>/dev/null |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | grep -E -- "$filter" || true)
done
if ((${#desktop_cases[@]} + ${#live_cases[@]} == 0)); then
  echo "stress-tests: no desktop case or live test matches \"$filter\"" >&2
  exit 2
fi
echo "stress-tests: ${#desktop_cases[@]} desktop cases and ${#live_cases[@]} live tests, $count rounds," \
  "on cores $cpus beside stress-ng --cpu $cores"

# The load, on the same cores, for as long as the rounds last; ended by its id.
taskset -c "$cpus" stress-ng --cpu "$cores" --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT

declare -A passed failed failedRounds
declare -A skipped
record() { # name outcome round
  if [ "$2" = pass ]; then
    passed[$1]=$((${passed[$1]:-0} + 1))
  elif [ "$2" = skip ]; then
    skipped[$1]=$((${skipped[$1]:-0} + 1))
  else
    failed[$1]=$((${failed[$1]:-0} + 1))
    failedRounds[$1]="${failedRounds[$1]:-}${failedRounds[$1]:+,}$3"
  fi
}
regex_of() { # names… as one anchored alternation with regex characters escaped
  local names=() name
  for name in "$@"; do names+=("$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')"); done
  local IFS='|'
  printf '^(%s)$' "${names[*]}"
}

for ((round = 1; round <= count; ++round)); do
  echo "== round $round of $count"
  if ((${#desktop_cases[@]})); then
    log="$logs/round-$round-desktop.log"
    taskset -c "$cpus" ctest --test-dir "$build" -L '^e2e$' -R "$(regex_of "${desktop_cases[@]}")" \
      -j "$cores" --timeout 600 --output-on-failure >"$log" 2>&1 || true
    declare -A outcome=()
    while IFS=$'\t' read -r name result; do
      outcome[$name]="$result"
    done < <(sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) [ .]*\**\([A-Za-z]*\).*$/\1\t\2/p' "$log")
    # A case ctest did not report (the round was cut short) counts as failed.
    for name in "${desktop_cases[@]}"; do
      case "${outcome[$name]:-}" in
        Passed) record "$name" pass "$round" ;;
        Skipped) record "$name" skip "$round" ;;
        *) record "$name" fail "$round" ;;
      esac
    done
    unset outcome
  fi
  if ((${#live_cases[@]})); then
    declare -A byProgram=()
    for entry in "${live_cases[@]}"; do
      program="${entry%%$'\t'*}"
      byProgram[$program]="${byProgram[$program]:-}${byProgram[$program]:+:}${entry#*$'\t'}"
    done
    for program in "${!byProgram[@]}"; do
      log="$logs/round-$round-$(basename "$program").log"
      QT_QPA_PLATFORM=offscreen taskset -c "$cpus" "$program" --gtest_filter="${byProgram[$program]}" >"$log" 2>&1 || true
      for name in ${byProgram[$program]//:/ }; do
        if grep -qF "[       OK ] $name (" "$log"; then record "$name" pass "$round"; else record "$name" fail "$round"; fi
      done
    done
    unset byProgram
  fi
  echo "   failures so far: $(for n in "${!failed[@]}"; do echo "$n"; done | wc -l) cases"
done

echo "== passed of $count rounds (logs in $logs)"
all_passed=1
for name in "${desktop_cases[@]}" "${live_cases[@]#*$'\t'}"; do
  ok=${passed[$name]:-0}
  if ((${skipped[$name]:-0} > 0)); then
    all_passed=0
    printf '%4d/%d  %s  (skipped %d times: see the logs)\n' "$ok" "$count" "$name" "${skipped[$name]}"
  elif ((ok == count)); then
    printf '%4d/%d  %s\n' "$ok" "$count" "$name"
  else
    all_passed=0
    printf '%4d/%d  %s  (failed in rounds %s)\n' "$ok" "$count" "$name" "${failedRounds[$name]:-?}"
  fi
done
((all_passed)) || exit 1
