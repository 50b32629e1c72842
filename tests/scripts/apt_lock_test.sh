#!/usr/bin/env bash
# The scripts' apt-get waits while another program holds the package system's locks, as a desktop
# that updates itself does, and says that it waits: here another process holds dpkg's lock, then
# the lock of the package lists, for a few seconds, while `apt-get check` (which changes nothing)
# and `apt-get update` run. It takes the real locks, so it runs only as root; otherwise it exits
# with 77, which ctest counts as skipped.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v python3 >/dev/null; then
    echo "skipped: it takes the package system's locks, and so needs root and python3"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-apt-test.XXXXXX")
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
status=0

# Holds the lock file $1 (as apt and dpkg take it) for $2 seconds, in the background.
hold() {
    python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))' "$1" "$2" >"$work/held" &
    holder=$!
    while [ ! -s "$work/held" ]; do sleep 0.1; done
}

# Runs qm_apt "${@:2}" while the lock file $1 is held for 3 seconds: it must succeed, and say once
# that it waits.
check_waits() {
    local lock=$1
    shift
    hold "$lock" 3
    if ! qm_apt "$@" 2>"$work/said"; then
        cat "$work/said" >&2
        echo "FAILED: apt-get $* did not wait for $lock"
        status=1
    elif [ "$(grep -c 'waiting for another apt or dpkg' "$work/said")" -ne 1 ]; then
        cat "$work/said" >&2
        echo "FAILED: apt-get $* did not say once that it waits for $lock"
        status=1
    else
        echo "ok: apt-get $* waited for $lock"
    fi
    wait "$holder"
    holder=""
    : >"$work/held"
}

check_waits /var/lib/dpkg/lock-frontend check
# apt-get update fetches the lists; where the package archive cannot be reached it is left out.
if qm_apt update 2>/dev/null; then
    check_waits /var/lib/apt/lists/lock update
else
    echo "apt-get update fails without a lock held (no package archive?): left out"
fi
exit $status
