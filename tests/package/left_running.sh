#!/usr/bin/env bash
# Lists what still runs in a PID namespace of its own, given the chroot whose /proc is that
# namespace's, one "  PID: command line" a line: what a build or a script left behind. The
# namespace's first process (the shell that asks) and this lister with its own shell are not
# listed, nor processes that have ended but not yet been reaped.
root=$1
for p in "$root"/proc/[0-9]*; do
    p=${p##*/}
    case $p in 1 | $$ | $PPID) continue ;; esac
    state=$(sed -n "s/^State:[[:space:]]*\([A-Z]\).*/\1/p" "$root/proc/$p/status" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ] || continue
    printf "  %s: %s\n" "$p" "$(tr "\0" " " <"$root/proc/$p/cmdline")"
done
