# Ondrel's crash watchdog. Runs beside Ondrel with the read end of a socket as
# its standard input; Ondrel writes "q" there when it ends in order, and a crash
# or a kill closes it with nothing written.
#
# Every value arrives as a positional parameter (never as script text):
#   $1 run start (whole seconds since 1970)   $2 application folder
#   $3 opener program                          $4 launch-guard folder
#   $5 "1" when a crashed run may be reopened  $6 least seconds between a start and its reopening
#   $7 crash reports folder                    $8 process name
#   $9 seconds to wait for a crash report      ${10} build (no whitespace)
#   ${11} program that sleeps for the throttle ${12} the run's process id
#
# The run's own crash report is "$7/$8-$1-${12}.ips": its fatal-signal handler
# writes it under its start and process id, so another run's report (one whose
# run crashed in the second this one started) is never taken for this run's.
#
# Files (both in $4): "runs" gets one line per run, "<start> <end> <q|x|k> <build>",
# keeping the newest 20; "last-exit" gets six key=value lines after an unexpected end.
# Any failed write, temporary file or rename ends the script with status 1, and
# so does a "runs" that is not a regular file (a folder, or a named pipe, which
# would block every open of it for ever).
#
# Each change of "runs" (append and trim, relabel) is made under an exclusive
# lock on "$4/runs.lock", so two watchdogs ending at once never rewrite the
# file from a copy that lacks the other's line. A lock still held after the
# wait (a holder stuck or stopped) never costs the run its line: the line is
# appended without the lock (one short append, whole as the file's others),
# the trim, which rewrites the file, is left to a later run, and a kill's
# relabel is made in place: its one letter is overwritten, so no other line
# can be lost by it, and an end by the system never stays a crash.

for number in "$1" "$6" "$9" "${12}"; do
    case $number in
        '' | *[!0-9]*) exit 1 ;;
    esac
done

# True when "$1" is a regular file (after links) or nothing at all.
regular_or_missing() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        [ -f "$1" ]
    fi
}

# How long a change waits for the lock: 30 s, or ONDREL_RUNS_LOCK_WAIT seconds
# (a whole number, for tests).
lock_wait=30
case ${ONDREL_RUNS_LOCK_WAIT-} in
    '' | *[!0-9]*) ;;
    *) lock_wait=$ONDREL_RUNS_LOCK_WAIT ;;
esac

# Opens the lock file "$1" on descriptor 9 and takes its lock, waiting up to
# $lock_wait seconds; closing descriptor 9 (exec 9>&-) lets it go. Where
# flock(1) is missing the change is made unlocked. Status 2: the lock was not
# had within the wait.
lock_runs() {
    regular_or_missing "$1" || return 1
    exec 9>>"$1" || return 1
    command -v flock >/dev/null 2>&1 || return 0
    flock -w "$lock_wait" 9 || return 2
}

IFS= read -r line
end=$(date +%s) || exit 1

mkdir -p -- "$4" || exit 1

if [ "$line" = q ]; then
    ending=q
else
    ending=x
fi

regular_or_missing "$4/runs" || exit 1
locked=1
lock_runs "$4/runs.lock" || {
    [ $? -eq 2 ] || exit 1
    locked=0
}

# A record torn by an earlier interrupted write has no line feed; start this one
# on a fresh line so that it is not glued to the torn one and lost with it.
format='%s %s %s %s\n'
if [ -s "$4/runs" ] && [ -n "$(tail -c 1 -- "$4/runs")" ]; then
    format="\\n$format"
fi
printf "$format" "$1" "$end" "$ending" "${10}" >>"$4/runs" || exit 1

# Keep the newest 20 lines; the rename makes readers see the old or the new
# file. Only under the lock: a rewrite must not drop another watchdog's line.
if [ "$locked" = 1 ]; then
    regular_or_missing "$4/runs" || exit 1
    temporary=$(mktemp "$4/runs.XXXXXX") || exit 1
    if ! { tail -n 20 -- "$4/runs" >"$temporary" && mv -f -- "$temporary" "$4/runs"; }; then
        rm -f -- "$temporary"
        exit 1
    fi
fi
exec 9>&-

[ "$ending" = q ] && exit 0

# Look for this run's crash report (a regular file, so never a pipe that would
# block the read below), waiting up to $9 seconds for it.
report=
candidate="$7/$8-$1-${12}.ips"
waited=0
while :; do
    if [ -f "$candidate" ]; then
        report=$candidate
        break
    fi
    [ "$waited" -ge "$9" ] && break
    sleep 1
    waited=$((waited + 1))
done

if [ -n "$report" ]; then
    kind=crash
    signal=$(sed -n 's/^.*"signal"[[:blank:]]*:[[:blank:]]*"\([^"]*\)".*$/\1/p' -- "$report" | head -n 1)
else
    kind=killed
    signal=
    # No report: the run was ended by the system or by a person, not a crash.
    regular_or_missing "$4/runs" || exit 1
    if lock_runs "$4/runs.lock"; then
        temporary=$(mktemp "$4/runs.XXXXXX") || exit 1
        if ! { awk -v start="$1" '$1 == start && $3 == "x" { $3 = "k" } { print }' "$4/runs" >"$temporary" &&
            mv -f -- "$temporary" "$4/runs"; }; then
            rm -f -- "$temporary"
            exit 1
        fi
    elif [ $? -eq 2 ]; then
        # The lock is still held: the letter is changed where it stands.
        # Byte offsets of each "x" of this run's lines (bytes, whatever the
        # locale), each overwritten with "k" without truncating the file.
        offsets=$(LC_ALL=C awk -v start="$1" '
            { if ($1 == start && match($0, /^[^ ]+ +[^ ]+ +x( |$)/)) print offset + RLENGTH - (substr($0, RLENGTH, 1) == "x" ? 1 : 2)
              offset += length($0) + 1 }' "$4/runs") || exit 1
        for offset in $offsets; do
            printf k | dd of="$4/runs" bs=1 seek="$offset" count=1 conv=notrunc 2>/dev/null || exit 1
        done
    else
        exit 1
    fi
    exec 9>&-
fi

at=$(date +%s) || exit 1
temporary=$(mktemp "$4/last-exit.XXXXXX") || exit 1
if ! { printf 'kind=%s\nat=%s\nstarted=%s\nuptime=%s\nsignal=%s\nreport=%s\n' \
    "$kind" "$at" "$1" "$((at - $1))" "$signal" "$report" >"$temporary" &&
    mv -f -- "$temporary" "$4/last-exit"; }; then
    rm -f -- "$temporary"
    exit 1
fi

[ "$kind" = killed ] && exit 0
[ "$5" = 1 ] || exit 0

# Never reopen sooner than $6 seconds after the crashed run started.
remaining=$(($1 + $6 - $(date +%s)))
if [ "$remaining" -gt 0 ]; then
    "${11}" "$remaining"
fi

# A newer run has been recorded meanwhile: Ondrel already runs again.
regular_or_missing "$4/runs" || exit 1
if awk -v start="$1" '$1 + 0 > start + 0 { newer = 1 } END { exit newer ? 0 : 1 }' "$4/runs"; then
    exit 0
fi

exec "$3" -g "$2"
