# shellcheck shell=bash
# Finding the processes a run leaves behind. qm_mark_run gives this script's environment a mark of
# its own, which every program it starts inherits (a program that clears its environment, as
# dbus-run-session does not, would escape); qm_leftovers then lists each process still alive that
# carries the mark, this shell and what it runs for the listing aside. A process that has ended but
# not been reaped is not counted.

qm_mark_run() {
    QUILLMOOR_RUN_MARK="$$.$(date +%s%N)"
    export QUILLMOOR_RUN_MARK
}

# Prints "PID: COMMAND" for each process that carries this run's mark; nothing when none does.
qm_leftovers() {
    local dir pid state
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
        grep -qzx "QUILLMOOR_RUN_MARK=$QUILLMOOR_RUN_MARK" "$dir/environ" 2>/dev/null || continue
        state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "$dir/status" 2>/dev/null) || continue
        [ -n "$state" ] && [ "$state" != Z ] || continue
        printf '%s: %s\n' "$pid" "$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)"
    done
}

# Fails (status 1) with the list when the run left anything running, and ends what it left.
qm_check_leftovers() {
    local left pid
    left=$(qm_leftovers)
    [ -z "$left" ] && return 0
    qm_say "these processes were left running by this run (now ended):"
    printf '  %s\n' "${left//$'\n'/$'\n'  }" >&2
    for pid in $(printf '%s\n' "$left" | cut -d: -f1); do kill "$pid" 2>/dev/null || true; done
    return 1
}
