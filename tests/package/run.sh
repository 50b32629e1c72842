#!/usr/bin/env bash
# The Debian package as a player gets it: built by scripts/package (lintian clean), installed with
# apt-get, the installed game started in a real X server from another folder and played to its
# first frame, the room tool drawing an installed room, the menu entry's program and icon found,
# and after the purge not one of the package's files left. It installs system-wide, so it runs
# only as root; otherwise it says so and exits with 77, which scripts/test counts as skipped.
# It expects build/ to be built (scripts/test has done so), for its end-to-end test program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

if [ "$(id -u)" -ne 0 ]; then
    qm_say "SKIPPED the package test: it installs the package system-wide and so needs root"
    exit 77
fi
qm_need_packages "${QM_PACKAGE_PACKAGES[@]}" xvfb xdotool x11-utils imagemagick desktop-file-utils \
    appstream

fail() {
    qm_say "package test FAILED: $*"
    exit 1
}
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt-get $*"; }
}

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-package-test.XXXXXX")
installed=no
cleanup() {
    if [ $installed = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 purge quillmoor \
            >/dev/null 2>&1 || qm_say "could not purge quillmoor; remove it with 'apt-get purge quillmoor'"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$QM_ROOT/scripts/package" || fail "scripts/package"
deb=$(ls "$QM_ROOT"/dist/quillmoor_*_"$(dpkg --print-architecture)".deb)

qm_say "installing $deb"
installed=yes
apt_get install "$deb"
dpkg-query -L quillmoor | sort >"$work/files"

# The installed game, started from an empty folder, reaches its first frame and ends on Escape.
qm_say "playing /usr/games/quillmoor to its first frame in Xvfb"
(cd "$work" && QUILLMOOR_E2E_PROGRAM=/usr/games/quillmoor "$QM_BUILD/tests/e2e/e2e_tests") ||
    fail "the installed game did not show its first frame or end on Escape"

# The room tool finds the installed tile pictures by itself (the source tree it was built in is
# gone) and draws what the tool of the source tree draws.
(cd "$work" && /usr/games/quillmoor-map render /usr/share/games/quillmoor/Room1.dat installed.png) ||
    fail "quillmoor-map render of an installed room"
"$QM_BUILD/quillmoor-map" render "$QM_ROOT/assets/Room1.dat" "$work/source.png" >/dev/null
[ "$(compare -metric AE "$work/installed.png" "$work/source.png" null: 2>&1)" = 0 ] ||
    fail "the installed room tool draws Room1.dat differently from the source tree's"
/usr/games/quillmoor-map check /usr/share/games/quillmoor/Room2.dat >/dev/null ||
    fail "quillmoor-map check of an installed room"

# The menu entry starts a program that is there and shows an icon of every size the theme has.
desktop=/usr/share/applications/org.quillmoor.Quillmoor.desktop
desktop-file-validate "$desktop" || fail "$desktop does not validate"
appstreamcli validate --no-net /usr/share/metainfo/org.quillmoor.Quillmoor.metainfo.xml >/dev/null ||
    fail "the AppStream data does not validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
program=${exec_line%% *}
[ -x "$(command -v "$program" || true)" ] || fail "the menu entry's Exec=$exec_line is not a program"
[ "$(readlink -f "$program")" = "$(readlink -f /usr/games/quillmoor)" ] ||
    fail "the menu entry starts $program, not the game"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "the menu entry's icon $icon has no $size px picture ($png)"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not $size px"
done

qm_say "purging the package"
apt_get purge quillmoor
installed=no
! dpkg-query -W -f='${Status}' quillmoor 2>/dev/null | grep -q 'installed' ||
    fail "dpkg still lists quillmoor as installed"
# Every file and link of the package is gone; a folder may stay only when another package has it.
left=()
while IFS= read -r path; do
    [ "$path" != /. ] || continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
qm_say "package test passed"
