# Ondrel's relaunch: waits for the process $1 to end, then opens a new
# instance of the application folder $2 with the opener $3. Gives up (status 1,
# nothing opened) after $4 checks 0.1 s apart. Values arrive only as positional
# parameters.

# A process id of 0 would make kill address the whole process group.
for number in "$1" "$4"; do
    case $number in
        '' | *[!0-9]*) exit 1 ;;
    esac
    [ "$number" -gt 0 ] || exit 1
done

polls=0
while kill -0 "$1" 2>/dev/null; do
    polls=$((polls + 1))
    [ "$polls" -ge "$4" ] && exit 1
    sleep 0.1
done

exec "$3" -n "$2"
