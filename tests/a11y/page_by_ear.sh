#!/usr/bin/env bash
# The browser edition with Orca, by hand (it takes a minute and Firefox's first start is slow):
# Firefox ESR on a fresh profile in an X server of its own with openbox, Orca speaking through
# speech-dispatcher's dummy output. The game is started with Orca's own left-click command pressed
# twice on the title, then Down is held, Left tapped and Tab pressed three times; Orca's log must
# show focus mode on the map, the opening text, the steps' news and Tab going round the game.
# With --whole, a whole winning game instead (page_game.js, some minutes; the browser tests'
# packages must be installed in tests/web), and what a listener heard of it.
# Usage: page_by_ear.sh <built site folder, e.g. build-web/www> [LOG] [--whole]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
site="$(cd "$1" && pwd)"
log="${2:-$(mktemp --suffix=.orca.log)}"
whole="${3:-}"
if [ "$whole" = --whole ] && ! command -v node >/dev/null; then
    echo "page_by_ear.sh: node is missing" >&2
    exit 1
fi
for tool in Xvfb openbox xdotool dbus-run-session orca firefox-esr python3; do
    command -v "$tool" >/dev/null || { echo "page_by_ear.sh: $tool is missing" >&2; exit 1; }
done
source "$here/x_session.sh"
a11y_scratch

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
pids+=($!)
a11y_start_xvfb 261 300
pids+=("$xvfb")
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_RUNTIME_DIR" "$scratch/profile"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n' \
    >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
cat >"$scratch/profile/user.js" <<'EOF'
user_pref("accessibility.force_disabled", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
EOF
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
export GTK_A11Y=atspi NO_AT_BRIDGE=0 GNOME_ACCESSIBILITY=1

inner='
set -u
orca --replace --debug-file="$1" >/dev/null 2>&1 &
orca=$!
firefox=
trap "kill \$firefox 2>/dev/null; kill $orca 2>/dev/null; for _ in \$(seq 400); do kill -0 $orca 2>/dev/null || break; sleep 0.05; done; kill -9 $orca 2>/dev/null; wait 2>/dev/null" EXIT
for _ in $(seq 200); do grep -q "Startup complete" "$1" 2>/dev/null && break; sleep 0.05; done
if [ "$4" = --whole ]; then
    node "$5/page_game.js" "$3" 2>&1
    exit
fi
firefox-esr --no-remote --new-instance --profile "$2" "$3" >/dev/null 2>&1 &
firefox=$!
sleep 15  # Firefox on a fresh profile, and Orca reading the title
xdotool key --delay 150 KP_Divide KP_Divide
sleep 25  # the opening text
xdotool keydown Down; sleep 0.6; xdotool keyup Down; sleep 4
xdotool keydown Left; sleep 0.15; xdotool keyup Left; sleep 3
for _ in 1 2 3; do xdotool key Tab; sleep 1; done
'
dbus-run-session -- bash -c "$inner" page_by_ear "$log" "$scratch/profile" \
    "http://127.0.0.1:$port/index.html" "$whole" "$here" 2>/dev/null &
pids+=($!)
played=0
wait "${pids[-1]}" || played=$?
if [ "$whole" = --whole ]; then
    node "$here/page_game.js" --heard "$log" || played=1
    [ "$played" = 0 ] && echo "ok: a whole game in the page with Orca (its log: $log)"
    exit $played
fi

said="$(grep -o "SPEECH OUTPUT: '.*'" "$log" | sed "s/^SPEECH OUTPUT: '//; s/'\$//")"
status=0
expect() {
    grep -q -- "$1" <<<"$said" || { echo "page_by_ear.sh: Orca never said: $1" >&2; status=1; }
}
expect "Focus mode"
expect "^Hurry the princess has been captured"
expect "^Row 10\."
expect "^At column 10, row "
expect "^Story log entry"
expect "^Map map\."
if grep -q -e "Share these rooms" -e "tool bar" <<<"$(sed -n '/^Row 10\./,$p' <<<"$said")"; then
    echo "page_by_ear.sh: Tab left the game" >&2
    status=1
fi
[ "$status" = 0 ] && echo "ok: the page with Orca (its log: $log)"
exit $status
