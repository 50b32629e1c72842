#!/usr/bin/env bash
# The README's examples of the room tool run as written, from the top of the source tree: each
# command of its "The room tool" and "Editing rooms in Tiled" examples exits with 0. Only their
# folders move: /tmp/ becomes a scratch folder and build/ the build folder under test; the line that
# starts the game, which needs a display, is left out (link reads both rooms as the game does).
# Arguments: the source folder and the build folder.
set -uo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-readme-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# The lines of the first sh block after the heading $1.
example() {
    awk -v heading="$1" '$0 == heading { found = 1; next }
        found && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' "$source_dir/README.md"
}

commands=0
for heading in '## The room tool' '## Editing rooms in Tiled'; do
    lines=$(example "$heading")
    [ -n "$lines" ] || { echo "FAILED: the README has no sh example under '$heading'"; status=1; }
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        case $line in build/quillmoor\ *) continue ;; esac
        command=${line//\/tmp\//$work/}
        command=${command//build\//$build_dir/}
        commands=$((commands + 1))
        if ! (cd "$source_dir" && eval "$command") >"$work/said" 2>&1; then
            echo "FAILED: the README's line fails: $line"
            sed 's/^/  /' "$work/said"
            status=1
        fi
    done <<<"$lines"
done

[ $status -eq 0 ] && echo "ok: the $commands commands of the README's room examples run as written"
exit $status
