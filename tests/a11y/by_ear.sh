#!/usr/bin/env bash
# A whole game by keyboard and by ear (by_ear.py) in an X server of its own with openbox (it closes
# the fight window on Alt+F4), a D-Bus session of its own with the accessibility bus and, with
# --orca, Orca speaking through speech-dispatcher's dummy output, its debug log kept as LOG.
# Usage: by_ear.sh <build folder> [--orca LOG]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
shift
py=/usr/bin/python3  # the system's Python, which has the Debian bindings
for tool in Xvfb openbox xdotool dbus-run-session "$py"; do
    command -v "$tool" >/dev/null || { echo "by_ear.sh: $tool is missing (scripts/test installs it)" >&2; exit 1; }
done
"$py" -c 'import pyatspi' 2>/dev/null || { echo "by_ear.sh: python3-pyatspi is missing" >&2; exit 1; }
if [ "${1:-}" = --orca ]; then
    command -v orca >/dev/null || { echo "by_ear.sh: orca is missing" >&2; exit 1; }
    [ -n "${2:-}" ] || { echo "usage: by_ear.sh <build folder> [--orca LOG]" >&2; exit 2; }
fi

source "$here/x_session.sh"
a11y_scratch

a11y_start_xvfb 201 260
pids+=("$xvfb")
# Orca and the game keep their settings in a home of their own.
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n' \
    >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 GTK_A11Y=atspi

# Inside the D-Bus session: Orca first when asked for (it must be listening before the game
# starts), ended with the session's script.
inner='
set -u
orca_args=()
if [ "$1" = --orca ]; then
    orca --replace --debug-file="$2" >/dev/null 2>&1 &
    orca=$!
    # Orca writes the rest of its log as it ends; one that will not end is killed.
    trap "kill $orca 2>/dev/null; for _ in \$(seq 400); do kill -0 $orca 2>/dev/null || break; sleep 0.05; done; kill -9 $orca 2>/dev/null; wait $orca 2>/dev/null" EXIT
    for _ in $(seq 200); do grep -q "Startup complete" "$2" 2>/dev/null && break; sleep 0.05; done
    orca_args=(--orca "$2")
fi
timeout 900 "$3" "$4/by_ear.py" "$5" "$6" "${orca_args[@]}"
'
# dbus-run-session ends the session's bus and every service it started when the script ends.
dbus-run-session -- bash -c "$inner" by_ear "${1:-none}" "${2:-}" "$py" "$here" \
    "$build/quillmoor" "$build" &
pids+=($!)
wait "${pids[-1]}"
# What a listener heard, from Orca's whole log.
if [ "${1:-}" = --orca ]; then "$py" "$here/by_ear.py" --heard "$2"; fi
