#!/usr/bin/env bash
# The random-input run: the game built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), started in an Xvfb of its own and given random input for a bounded time: keys down
# and up, clicks and double-clicks anywhere, drags, pastes into the log (Ctrl+V, Shift+Insert, the
# middle button, the log's own menu; with no clipboard owner, empty text, a letter, lines, a
# megabyte of lines or of one line, rich text or a picture), drags of selected log text, the fight
# window and the main window closed, and the game started again whenever it ends. It fails on a
# crash, on any sanitizer report, and on a freeze: a window of the running game that does not
# answer a ping through its event loop within 2 seconds, or a game that does not end within 5
# seconds of a click on its map view and Escape.
#
#   tests/random/run.sh [--seed N] [--time SECONDS] [--no-pastes]
#
# The same seed gives the same input (the game's own timing may still differ). --no-pastes leaves
# out the pastes and the drags of log text. Everything the run leaves is in build-asan/random/: the
# game's output of each start (game-N.log) and the input given (input.log).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

seed=1
seconds=60
pastes=1
while [ $# -gt 0 ]; do
    case "$1" in
        --seed) seed=${2:?--seed needs a number}; shift 2 ;;
        --time) seconds=${2:?--time needs a number of seconds}; shift 2 ;;
        --no-pastes) pastes=0; shift ;;
        *) echo "usage: $0 [--seed N] [--time SECONDS] [--no-pastes]" >&2; exit 2 ;;
    esac
done
case "$seed$seconds" in *[!0-9]*) echo "$0: --seed and --time take whole numbers" >&2; exit 2 ;; esac

qm_need_packages "${QM_BUILD_PACKAGES[@]}" libxcb1-dev xvfb xdotool x11-utils xclip imagemagick gdb

build="$QM_ROOT/build-asan"
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
werror=$(qm_werror)
if ! qm_configured "$build" "$werror"; then
    cmake -S "$QM_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLMOOR_WERROR=$werror -DCMAKE_CXX_FLAGS="$san" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
ninja -C "$build" quillmoor x_probe

# The game runs from a folder of its own, with a first room in which the wall north of the
# knight's row is mostly monster knights and two mystics, so that fights come often wherever he
# walks; the two bridges through that wall stay.
run="$build/random"
rm -rf "$run"
mkdir -p "$run"
cp "$build/quillmoor" "$run/quillmoor"
awk -F. -v OFS=. 'NR == 8 { for (i = 4; i <= 12; ++i) $i = (i == 7 || i == 11) ? 27 : 29 } { print }' "$QM_ROOT/assets/Room1.dat" >"$run/Room1.dat"
cp "$QM_ROOT/assets/Room2.dat" "$run/Room2.dat"
probe="$build/tests/random/x_probe"
convert -size 40x30 xc:orange "$run/picture.png"

# An Xvfb of its own; it picks a free display number and says which.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$run/display" 2>"$run/xvfb.log" &
xvfb=$!
game=0
clipboard=()
cleanup() {
    [ "$game" -gt 0 ] && kill "$game" 2>/dev/null
    for pid in "${clipboard[@]}"; do kill "$pid" 2>/dev/null; done
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    grep -q . "$run/display" 2>/dev/null && break
    sleep 0.1
done
grep -q . "$run/display" || { qm_say "random run: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$run/display")"

export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset QT_QPA_PLATFORM QUILLMOOR_TEST_SCRIPT WAYLAND_DISPLAY

# From here on every failure is the run's own verdict, not a reason to stop the script.
set +e
RANDOM=$seed
input="$run/input.log"
: >"$input"
failure=""
games=0
actions=0
held=()

say_input() { echo "$*" >>"$input"; }
# R := a random whole number below $1, drawn in this shell so that the seed holds.
pick() { R=$((RANDOM % $1)); }
x() { xdotool "$@" 2>/dev/null || true; }

# The visible windows of the running game: id, x, y, width, height, name.
windows() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$game" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        echo "$id $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$id" 2>/dev/null)"
    done
}

# Any window of the running game that does not answer within 2 seconds is a freeze.
check_answers() {
    local id rest
    while read -r id rest; do
        if ! "$probe" ping "$id" 2000 && kill -0 "$game" 2>/dev/null; then
            # A window that went meanwhile (the fight window the last action closed) answers no
            # ping, and is no freeze.
            if ! xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                say_input "window $id ($rest) went before it answered its ping"
                continue
            fi
            failure="freeze: window $id ($rest) did not answer within 2 s"
            if command -v gdb >/dev/null; then
                gdb -q -batch -p "$game" -ex 'thread apply all bt 30' >"$run/freeze-backtrace.txt" 2>&1 || true
            fi
            return 1
        fi
    done < <(windows)
}

# Fills the clipboard or the primary selection with one of a few contents, or leaves it with no
# owner at all. xclip stays as the owner until the run ends or another takes it.
fill_selection() {
    local which=$1 pid
    for pid in "${clipboard[@]}"; do kill "$pid" 2>/dev/null || true; done
    clipboard=()
    pick 7
    local what=$R
    say_input "selection $which: content $what"
    case $what in
        0) return ;;
        1) printf '' >"$run/selection" ;;
        2) printf 'x' >"$run/selection" ;;
        3) printf 'one\ntwo\r\nthree\n' >"$run/selection" ;;
        4) yes 'a line of the megabyte pasted into the log' | head -c 1048576 >"$run/selection" ;;
        5) printf '<b>bold</b> <i>text</i>' >"$run/selection" ;;
        6) head -c 1048576 /dev/zero | tr '\0' 'q' >"$run/selection" ;;
    esac
    if [ "$what" = 5 ]; then
        pick 2
        if [ "$R" = 0 ]; then
            xclip -quiet -selection "$which" -t text/html -i "$run/selection" >/dev/null 2>&1 &
        else
            xclip -quiet -selection "$which" -t image/png -i "$run/picture.png" >/dev/null 2>&1 &
        fi
    else
        xclip -quiet -selection "$which" -i "$run/selection" >/dev/null 2>&1 &
    fi
    clipboard+=($!)
    sleep 0.05
}

release_keys() {
    local k
    for k in "${held[@]}"; do x keyup "$k"; done
    held=()
}

# Ends the game as a player would: a click on the map view and Escape, or, before the game has
# started, the title window closed. A game that is still running 5 seconds later is a freeze.
end_as_player() {
    local id wx wy ww wh name main="" title="" k
    release_keys
    x mouseup 1 mouseup 2 mouseup 3
    while read -r id wx wy ww wh name; do
        [ "$ww" = 559 ] && main="$id $wx $wy"
        [ "$ww" = 405 ] && title=$id
    done < <(windows)
    if [ -n "$main" ]; then
        read -r id wx wy <<<"$main"
        say_input "Escape on the map view"
        x mousemove $((wx + 276)) $((wy + 140)) click 1 sleep 0.2 key Escape
    elif [ -n "$title" ]; then
        say_input "close the title window"
        "$probe" close "$title" || true
    else
        return 0
    fi
    for _ in $(seq 50); do
        kill -0 "$game" 2>/dev/null || return 0
        sleep 0.1
    done
    failure="freeze: the game did not end within 5 s of $([ -n "$main" ] && echo 'Escape on its map view' || echo 'closing its title window')"
    if command -v gdb >/dev/null; then
        gdb -q -batch -p "$game" -ex 'thread apply all bt 30' >"$run/freeze-backtrace.txt" 2>&1 || true
    fi
    return 1
}

keys=(Left Right Up Down Left Right Up Down space space Tab Return a Shift_L Control_L BackSpace
    Delete Home End Prior F1)

one_action() {
    local list id wx wy ww wh name px py k in_log=0
    mapfile -t list < <(windows)
    [ ${#list[@]} -gt 0 ] || { sleep 0.1; return; }
    pick ${#list[@]}
    read -r id wx wy ww wh name <<<"${list[$R]}"
    name="$name ${ww}x$wh"
    pick "$ww"; px=$((wx + R))
    pick "$wh"; py=$((wy + R))
    # In the main window the log takes the lower left 425 x 217 pixels from y 280.
    if [ "$ww" = 559 ] && [ $((px - wx)) -lt 425 ] && [ $((py - wy)) -ge 280 ]; then in_log=1; fi
    actions=$((actions + 1))
    pick 21
    case $R in
        0|1|2|3|4|5|6)
            pick ${#keys[@]}; k=${keys[$R]}
            pick 3
            if [ "$R" = 0 ]; then
                say_input "key down $k (held)"; x keydown "$k"; held+=("$k")
            else
                pick 4
                say_input "key tap $k"; x keydown "$k" sleep "0.$R" keyup "$k"
            fi ;;
        7) if [ ${#held[@]} -gt 0 ]; then say_input "keys up: ${held[*]}"; release_keys; fi ;;
        8|9|10)
            say_input "click $px,$py in $name"
            x mousemove "$px" "$py" click 1 ;;
        11|12)
            # On the title window mostly on its background, left of the princess.
            if [ "$ww" = 405 ]; then
                pick 20; px=$((wx + 4 + R))
                pick 60; py=$((wy + 290 + R))
            fi
            pick 80
            say_input "double-click $px,$py in $name"
            x mousemove "$px" "$py" click --repeat 2 --delay $((40 + R)) 1 ;;
        13)
            # The middle button pastes and the right one opens the log's menu: in the log, only
            # with pastes.
            pick 2
            local button=$((2 + R))
            if [ "$in_log" = 1 ] && [ "$pastes" = 0 ]; then return 0; fi
            if [ "$button" = 2 ]; then fill_selection primary; fi
            say_input "button $button at $px,$py in $name"
            x mousemove "$px" "$py" click "$button"
            if [ "$button" = 3 ]; then
                pick 120
                sleep 0.2; x mousemove_relative "$R" "$R" click 1
            fi ;;
        14)
            if [ "$in_log" = 1 ] && [ "$pastes" = 0 ]; then return 0; fi
            pick "$ww"; local tx=$((wx + R))
            pick "$wh"; local ty=$((wy + R))
            pick 10; local pause=$R
            say_input "drag $px,$py -> $tx,$ty in $name"
            # In the log a word is selected first and then dragged away at once.
            if [ "$in_log" = 1 ]; then x mousemove "$px" "$py" click --repeat 2 --delay 50 1; fi
            x mousemove "$px" "$py" mousedown 1 mousemove "$((px + 5))" "$((py + 5))" \
                sleep "0.0$pause" mousemove "$tx" "$ty" mouseup 1 ;;
        15)
            [ "$pastes" = 1 ] || return 0
            fill_selection clipboard
            if [ "$ww" = 559 ]; then
                pick 300; local lx=$((wx + 50 + R))
                pick 150; x mousemove "$lx" $((wy + 300 + R)) click 1
            fi
            pick 2
            say_input "paste (way $R) in $name"
            if [ "$R" = 0 ]; then x key ctrl+v; else x key shift+Insert; fi ;;
        16)
            [ "${name% *}" = Fight ] || return 0
            say_input "close the fight window"
            "$probe" close "$id" || true ;;
        17)
            # Now and then the main window is closed or the game ended by Escape on the map view;
            # it starts again.
            pick 10
            [ "$R" = 0 ] || return 0
            pick 2
            if [ "$ww" = 559 ] && [ "$R" = 0 ]; then
                say_input "close the main window"; "$probe" close "$id" || true
            else
                end_as_player
            fi ;;
        18)
            # A player's move: back to the map view, face up and hold Space for a moment, which
            # talks to whoever stands above the knight (and starts a fight with the monster knight).
            [ "$ww" = 559 ] || return 0
            pick 5
            say_input "talk upwards (Space held 0.$((R + 3)) s)"
            # Up is held past a movement tick, which turns him.
            x mousemove $((wx + 276)) $((wy + 140)) click 1 keydown Up sleep 0.25 keyup Up \
                keydown space sleep "0.$((R + 3))" keyup space ;;
        *)
            say_input "move to $px,$py"
            x mousemove "$px" "$py" ;;
    esac
}

# The game's output of one start: a sanitizer report, a crash or an unexpected status fails.
check_game_end() {
    local status=$1 log=$2
    if grep -qE 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: (Address|Undefined)' "$log"; then
        failure="sanitizer report in $log"
    elif [ "$status" -ne 0 ]; then
        failure="the game ended with status $status (see $log)"
    fi
}

qm_say "random run: seed $seed, $seconds s, pastes and log drags $([ "$pastes" = 1 ] && echo on || echo off), display $DISPLAY"
deadline=$((SECONDS + seconds))
while [ -z "$failure" ] && [ $SECONDS -lt $deadline ]; do
    games=$((games + 1))
    log="$run/game-$games.log"
    say_input "--- start $games"
    "$run/quillmoor" >"$log" 2>&1 &
    game=$!
    for _ in $(seq 100); do
        [ -n "$(windows)" ] && break
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    while kill -0 "$game" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        one_action
        [ -z "$failure" ] || break
        kill -0 "$game" 2>/dev/null || break
        check_answers || break
    done
    release_keys
    if [ -n "$failure" ]; then break; fi
    if kill -0 "$game" 2>/dev/null; then
        # Time is up: the game still runs and answers; it ends as a player would end it.
        end_as_player
        if [ -n "$failure" ]; then break; fi
        status=0
        wait "$game" || status=$?
        check_game_end "$status" "$log"
    else
        status=0
        wait "$game" || status=$?
        check_game_end "$status" "$log"
    fi
    game=0
done

if [ -n "$failure" ]; then
    qm_say "random run FAILED after $actions actions in $games games: $failure"
    qm_say "seed $seed; the input is in $input, the game's output in $run/game-$games.log"
    tail -n 40 "$run/game-$games.log" >&2 || true
    [ -f "$run/freeze-backtrace.txt" ] && grep -E '^#|^Thread' "$run/freeze-backtrace.txt" | head -40 >&2
    exit 1
fi
qm_say "random run passed: $actions actions in $games games, no crash, no report, no freeze"
