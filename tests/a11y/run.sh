#!/usr/bin/env bash
# The game as a screen reader finds it: its own X server and D-Bus session with the accessibility
# bus, the game with Qt's accessibility on, and atspi_check.py reading it over AT-SPI.
# Usage: run.sh <build folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
py=/usr/bin/python3  # the system's Python, which has the Debian bindings
for tool in Xvfb xdotool dbus-run-session "$py"; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/test installs it)" >&2; exit 1; }
done
"$py" -c 'import pyatspi' 2>/dev/null || { echo "run.sh: python3-pyatspi is missing" >&2; exit 1; }

source "$here/x_session.sh"
# Everything this script starts ends with it, however it ends: the X server, and the D-Bus session
# with all it started (its bus, the accessibility bus and registry, the checker and the game), which
# runs under timeout in a process group of timeout's own.
xvfb=""
session=""
cleanup() {
    local pid
    if [ -n "$session" ]; then
        kill -TERM -- "-$session" 2>/dev/null || kill -TERM "$session" 2>/dev/null || true
    fi
    [ -z "$xvfb" ] || kill -TERM "$xvfb" 2>/dev/null || true
    for pid in $session $xvfb; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

a11y_start_xvfb 140 200

export DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# In the background, so that a signal to this script is handled at once rather than after the wait.
timeout 120 dbus-run-session -- "$py" "$here/atspi_check.py" "$build/quillmoor" "$build" &
session=$!
status=0
wait "$session" || status=$?
# Whatever the session left in its process group goes with it.
kill -TERM -- "-$session" 2>/dev/null || true
session=""
exit $status
