#!/usr/bin/env bash
# scripts/play answers --help and --version at once, with no display and nothing built: it runs here
# from a copy of scripts/ beside the top CMakeLists.txt alone, where no build could succeed. Its
# version and options are the game's own, and an answer that cannot be written fails.
# Arguments: the source folder and the built game.
set -uo pipefail
source_dir=$1
game=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-play-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAILED: $*"
    status=1
}

mkdir "$work/copy"
cp -r "$source_dir/scripts" "$source_dir/CMakeLists.txt" "$work/copy/"
play() { env -u DISPLAY -u WAYLAND_DISPLAY bash "$work/copy/scripts/play" "$@"; }

# The game's options: the lines of its --help from the first option on.
options() { sed -n '/^  --/,$p'; }

for option in --version --help -h; do
    play "$option" >"$work/out" 2>"$work/err" || fail "scripts/play $option exits with $?: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "scripts/play $option says on stderr: $(cat "$work/err")"
    [ -e "$work/copy/build" ] && fail "scripts/play $option made build/"
    if [ "$option" = --version ]; then
        [ "$(cat "$work/out")" = "$("$game" --version)" ] ||
            fail "scripts/play --version says '$(cat "$work/out")', the game '$("$game" --version)'"
    else
        head -n 1 "$work/out" | grep -q '^usage: scripts/play' || fail "scripts/play $option has no usage line"
        diff <(options <"$work/out") <("$game" --help | options) >"$work/diff" ||
            fail "scripts/play $option lists other options than the game: $(cat "$work/diff")"
    fi
    if play "$option" >/dev/full 2>"$work/err"; then
        fail "scripts/play $option > /dev/full exits with 0"
    elif ! grep -q . "$work/err"; then
        fail "scripts/play $option > /dev/full says nothing"
    fi
done

[ $status -eq 0 ] && echo "ok: scripts/play answers --help and --version without a build or a display"
exit $status
