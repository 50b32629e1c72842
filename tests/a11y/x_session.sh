# Sourced by the screen-reader scripts: an X server of their own, and for the by-ear scripts a
# scratch folder with everything they start ended as they end.

# Starts Xvfb on the first display from FIRST to LAST that has neither a socket nor a lock (each
# script its own range, so one run never meets itself) and waits for its socket; sets `display`
# and `xvfb` (its process) and exports DISPLAY.
a11y_start_xvfb() {
    local n
    display=""
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
    [ -n "$display" ] || { echo "no free X display from :$1 to :$2" >&2; return 1; }
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
    export DISPLAY="$display"
}

# A scratch folder, `scratch`, and the list `pids` of what the script starts: at its exit each is
# ended and waited for, and the folder removed.
a11y_scratch() {
    scratch="$(mktemp -d)"
    pids=()
    trap a11y_finish EXIT
}
a11y_finish() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
