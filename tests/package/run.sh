#!/usr/bin/env bash
# The Debian packages as an uploader, a build daemon and a player get them: the source and binary
# packages built by scripts/package (lintian clean, each info or pedantic tag explained in the
# README), built a second time from another folder with another umask, TMPDIR, time zone and locale
# into the same bytes, the source package built with its tests as a build daemon builds it (a clean
# chroot, tests/package/buildd.sh) into a package of the same files, leaving no process behind,
# installed with apt-get, its programs hardened, the installed game started in a real X server from
# another folder and played to its first frame, the room tool drawing an installed room, the menu
# entry's program and icon found, the game's one line on a Wayland desktop without Qt's Wayland
# platform, the package's own autopkgtests run by autopkgtest, and after the purge not one of the
# package's files left. It installs system-wide, so it runs only as root; otherwise it says so and
# exits with 77, which scripts/test counts as skipped. It expects build/ to be built (scripts/test
# has done so), for its end-to-end test program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/leftovers.sh"

if [ "$(id -u)" -ne 0 ]; then
    qm_say "SKIPPED the package test: it installs the package system-wide and so needs root"
    exit 77
fi
qm_need_packages "${QM_PACKAGE_PACKAGES[@]}" autopkgtest xvfb xdotool x11-utils imagemagick \
    desktop-file-utils appstream weston mmdebstrap iproute2 devscripts binutils

fail() {
    qm_say "package test FAILED: $*"
    exit 1
}
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt-get $*"; }
}

qm_mark_run
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-package-test.XXXXXX")
installed=no
weston=""
cleanup() {
    [ -z "$weston" ] || kill "$weston" 2>/dev/null || true
    if [ $installed = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 purge quillmoor \
            >/dev/null 2>&1 || qm_say "could not purge quillmoor; remove it with 'apt-get purge quillmoor'"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -l "$QM_ROOT/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
# The tests run in the build daemon's build below; the two builds here are compared byte for byte.
DEB_BUILD_OPTIONS=nocheck "$QM_ROOT/scripts/package" | tee "$work/package.log" || fail "scripts/package"
deb="$QM_ROOT/dist/quillmoor_${version}_${arch}.deb"
for f in "quillmoor_${version}.dsc" "quillmoor_${version%-*}.orig.tar.xz" \
    "quillmoor_${version}.debian.tar.xz" "quillmoor_${version}_${arch}.changes" "${deb##*/}"; do
    [ -f "$QM_ROOT/dist/$f" ] || fail "scripts/package made no dist/$f"
done
# The upstream tarball is the tree without the packaging.
tar -tJf "$QM_ROOT/dist/quillmoor_${version%-*}.orig.tar.xz" >"$work/orig.list"
! grep -q '^[^/]*/debian/' "$work/orig.list" || fail "the upstream tarball holds debian/"
# scripts/package failed on any error or warning; each info or pedantic tag left is one that the
# README's packaging notes name, with the reason.
tags=$(sed -n 's/^[IP]: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/package.log" | sort -u)
for tag in $tags; do
    grep -q "\`$tag\`" "$QM_ROOT/README.md" ||
        fail "lintian's $tag is not explained in the README's packaging notes"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || fail "the package does not recommend qt6-wayland"
# The game reads native Wayland pastes itself and so links libwayland-client0, a small library;
# Qt's whole Wayland platform stays a recommendation.
[[ "$(dpkg-deb -f "$deb" Depends)" != *qt6-wayland* ]] || fail "the package depends on Qt's Wayland platform"

# The same source built again from another folder, under another umask, TMPDIR, time zone and
# locale and without the build's tests, gives the same bytes in every package, source and binary.
qm_say "building the packages a second time, elsewhere, to compare them"
second="$work/elsewhere/quillmoor"
mkdir -p "$second" "$work/tmp"
tree=$(git -C "$QM_ROOT" stash create)
git -C "$QM_ROOT" archive --format=tar "${tree:-HEAD}" | tar -x -C "$second"
(umask 0077 && cd "$second" && TMPDIR="$work/tmp" TZ=Pacific/Chatham LC_ALL=C.UTF-8 \
    DEB_BUILD_OPTIONS=nocheck scripts/package >"$work/second.log" 2>&1) ||
    { tail -n 40 "$work/second.log" >&2; fail "the second scripts/package"; }
for built in "$QM_ROOT"/dist/*.deb "$QM_ROOT"/dist/*.tar.xz "$QM_ROOT"/dist/*.dsc; do
    other="$second/dist/${built##*/}"
    [ -f "$other" ] || fail "the second build made no ${built##*/}"
    if ! cmp -s "$built" "$other"; then
        if [ "${built%.deb}" != "$built" ]; then
            dpkg-deb -R "$built" "$work/first-deb" && dpkg-deb -R "$other" "$work/second-deb"
            diff -r --brief "$work/first-deb" "$work/second-deb" >&2 || true
        fi
        fail "${built##*/} differs between two builds of the same source"
    fi
done
qm_say "both builds gave the same bytes: $(cd "$QM_ROOT/dist" && echo *.deb *.tar.xz *.dsc)"

# The source package as a build daemon builds it, with its tests, gives a package of the same files
# with the same modes and owners (its bytes may differ: the chroot may hold newer libraries).
# Its packages and logs stay in build/buildd/ after the test.
buildd="$QM_BUILD/buildd"
rm -rf "$buildd"
bash "$QM_ROOT/tests/package/buildd.sh" "$QM_ROOT/dist/quillmoor_${version}.dsc" "$buildd" ||
    fail "the build daemon's build (tests/package/buildd.sh); its log: build/buildd/build.log"
grep -q '^100% tests passed' "$buildd/build.log" || fail "the build daemon's build ran no tests"
[ -f "$buildd/quillmoor-dbgsym_${version}_${arch}.deb" ] || fail "the build daemon's build made no debug symbols"
[ -f "$buildd/${deb##*/}" ] || fail "the build daemon's build made no ${deb##*/}"
[ "$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6, $7, $8}' | sort)" = \
    "$(dpkg-deb -c "$buildd/${deb##*/}" | awk '{print $1, $2, $6, $7, $8}' | sort)" ] ||
    fail "the build daemon's ${deb##*/} holds other files than scripts/package's"

qm_say "installing $deb"
installed=yes
apt_get install "$deb"
dpkg-query -L quillmoor | sort >"$work/files"
# No installed file holds the folder of either build.
for dir in "$QM_ROOT" "$work" "${TMPDIR:-/tmp}/quillmoor-package."; do
    while IFS= read -r path; do
        [ -f "$path" ] && [ ! -L "$path" ] || continue
        ! grep -qF "$dir" "$path" || fail "$path holds the build path $dir"
    done <"$work/files"
done

# The programs are hardened: hardening-check finds what dpkg's hardening=+all gives, and every C++
# file was compiled with stack clash protection and CET branch marks (the build records its flags in
# the debug symbols). Where the C library's start files carry no CET marks (bookworm's do not), the
# linker leaves the mark off every program, so hardening-check's control flow check is asked for
# only where they do.
cf_check=--nocfprotection
readelf -n "/usr/lib/$(dpkg-architecture -q DEB_HOST_MULTIARCH)/Scrt1.o" 2>/dev/null | grep -q 'IBT, SHSTK' &&
    cf_check=""
for program in /usr/games/quillmoor /usr/games/quillmoor-map; do
    # shellcheck disable=SC2086 # no option at all where the start files have the marks
    hardening-check $cf_check "$program" >"$work/hardening.txt" 2>&1 ||
        { cat "$work/hardening.txt" >&2; fail "hardening-check $program"; }
    ! grep -q 'Stack clash protection: no' "$work/hardening.txt" ||
        { cat "$work/hardening.txt" >&2; fail "$program has no stack clash protection"; }
done
mkdir "$work/dbgsym"
dpkg-deb -x "$QM_ROOT/dist/quillmoor-dbgsym_${version}_${arch}.deb" "$work/dbgsym"
producers="$work/producers"
while IFS= read -r -d '' debug; do
    objcopy --decompress-debug-sections "$debug" "$work/plain.debug"
    readelf -p .debug_str "$work/plain.debug" 2>/dev/null | grep -o 'GNU C++.*' >>"$producers" || true
done < <(find "$work/dbgsym" -name '*.debug' -type f -print0)
[ -s "$producers" ] || fail "the debug symbols name no compiler flags"
for flag in -fstack-clash-protection -fcf-protection; do
    [[ $arch != amd64 && $arch != i386 && $flag = -fcf-protection ]] && continue
    ! grep -v -e "$flag" "$producers" >&2 || fail "some C++ files were compiled without $flag (above)"
done

# The installed game, started from an empty folder, reaches its first frame and ends on Escape;
# its windows carry the menu entry's class and icon.
qm_say "playing /usr/games/quillmoor to its first frame in Xvfb"
(cd "$work" && QUILLMOOR_E2E_PROGRAM=/usr/games/quillmoor "$QM_BUILD/tests/e2e/e2e_tests") ||
    fail "the end-to-end tests failed against the installed game (above)"

# The room tool finds the installed tile pictures by itself (the source tree it was built in is
# gone) and draws what the tool of the source tree draws; its --help promises nothing else.
(cd "$work" && /usr/games/quillmoor-map render /usr/share/games/quillmoor/Room1.dat installed.png) ||
    fail "quillmoor-map render of an installed room"
"$QM_BUILD/quillmoor-map" render "$QM_ROOT/assets/Room1.dat" "$work/source.png" >/dev/null
[ "$(compare -metric AE "$work/installed.png" "$work/source.png" null: 2>&1)" = 0 ] ||
    fail "the installed room tool draws Room1.dat differently from the source tree's"
/usr/games/quillmoor-map check /usr/share/games/quillmoor/Room2.dat >/dev/null ||
    fail "quillmoor-map check of an installed room"
[[ "$(/usr/games/quillmoor-map --help)" != *source* ]] || fail "quillmoor-map --help speaks of a source tree"

# The menu entry starts a program that is there and shows an icon of every size the theme has,
# the one the windows show.
desktop=/usr/share/applications/org.quillmoor.Quillmoor.desktop
desktop-file-validate "$desktop" || fail "$desktop does not validate"
appstreamcli validate --no-net /usr/share/metainfo/org.quillmoor.Quillmoor.metainfo.xml >/dev/null ||
    fail "the AppStream data does not validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
program=${exec_line%% *}
[ -x "$(command -v "$program" || true)" ] || fail "the menu entry's Exec=$exec_line is not a program"
[ "$(readlink -f "$program")" = "$(readlink -f /usr/games/quillmoor)" ] ||
    fail "the menu entry starts $program, not the game"
[ "$(grep '^StartupWMClass=' "$desktop")" = "$(grep '^StartupWMClass=' "$QM_BUILD/data/org.quillmoor.Quillmoor.desktop")" ] ||
    fail "the installed menu entry names another window class than the one the end-to-end test saw"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "the menu entry's icon $icon has no $size px picture ($png)"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not $size px"
    cmp -s "$png" "$QM_BUILD/icons/hicolor/${size}x${size}/apps/quillmoor.png" ||
        fail "$png is not the icon the windows show"
done

# On a Wayland desktop without an X server and without Qt's Wayland platform (qt6-wayland is only
# recommended), the installed game says in one line what to install, with status 1. The platform
# is hidden in a mount namespace of the game's own; the system keeps it.
qm_say "starting the installed game on Weston with Qt's Wayland platform hidden"
runtime="$work/runtime"
mkdir -m 0700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --idle-time=0 \
    --socket=quillmoor-package >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do
    [ -S "$runtime/quillmoor-package" ] && break
    sleep 0.1
done
[ -S "$runtime/quillmoor-package" ] || { cat "$work/weston.log" >&2; fail "Weston did not start"; }
platforms=$(dirname "$(dpkg -L qt6-wayland | grep '/platforms/libqwayland-generic\.so$')")
mkdir "$work/platforms"
cp -a "$platforms/." "$work/platforms/"
rm "$work/platforms"/libqwayland-*
status=0
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=quillmoor-package \
    unshare --mount sh -c 'mount --bind "$1" "$2" && exec /usr/games/quillmoor' sh \
    "$work/platforms" "$platforms" >"$work/no-wayland.out" 2>"$work/no-wayland.err" || status=$?
[ $status -eq 1 ] || { cat "$work/no-wayland.err" >&2; fail "without qt6-wayland the game ended with status $status, not 1"; }
[ "$(wc -l <"$work/no-wayland.err")" -eq 1 ] && grep -q 'install the package qt6-wayland' "$work/no-wayland.err" ||
    { cat "$work/no-wayland.err" >&2; fail "without qt6-wayland the game did not say in one line what to install"; }
kill "$weston"
wait "$weston" 2>/dev/null || true
weston=""

# The package's own tests, as Debian's CI runs them, against the built package.
qm_say "running the autopkgtests (autopkgtest, null virtualisation)"
if ! autopkgtest --output-dir "$work/autopkgtest" "$deb" "$QM_ROOT/dist/quillmoor_${version}.dsc" -- null \
    >"$work/autopkgtest.log" 2>&1; then
    cat "$work/autopkgtest.log" >&2
    fail "autopkgtest"
fi
cat "$work/autopkgtest/summary" >&2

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
qm_check_leftovers || fail "processes were left running (above)"
qm_say "package test passed"
