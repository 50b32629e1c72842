#!/usr/bin/env bash
# scripts/package as a new user meets it on a fresh Debian 12: a minimal bookworm (mmdebstrap
# --variant=minbase from this machine's Debian apt sources, with git) holding a clone of this
# checkout's HEAD, where scripts/package runs as root, installs the packaging tools and every build
# dependency itself, builds with the tests on, and leaves the packages in dist/. It runs in a
# process namespace of its own, whose processes are listed at the end: what is left fails it.
# The build downloads some 300 MB of packages and takes a few minutes; it is run by hand (as root),
# not by scripts/test. Set DEB_BUILD_OPTIONS=nocheck to build without the tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

fail() {
    qm_say "fresh Debian test FAILED: $*"
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "it makes a chroot and namespaces, and so needs root"
qm_need_packages mmdebstrap git
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q '^[^#]*/debian' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine has no Debian apt sources in /etc/apt"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
qm_say "making a minimal bookworm with git (mmdebstrap --variant=minbase)"
mmdebstrap --variant=minbase --include=git,ca-certificates --quiet bookworm "$root" "${sources[@]}" \
    >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log" >&2; fail "mmdebstrap"; }
git clone -q --no-local "$QM_ROOT" "$root/root/quillmoor"
qm_say "running scripts/package in it (log: $work/package.log while it runs)"
status=0
unshare --mount --pid --fork --propagation private bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    status=0
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        ${2:+DEB_BUILD_OPTIONS="$2"} sh -c "cd /root/quillmoor && scripts/package" || status=$?
    left=$(bash "$3" "$root")
    if [ -n "$left" ]; then
        printf "left running after scripts/package:\n%s\n" "$left" >&2
        [ $status -ne 0 ] || status=99
    fi
    exit $status' bash "$root" "${DEB_BUILD_OPTIONS:-}" "$QM_ROOT/tests/package/left_running.sh" >"$work/package.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    tail -n 60 "$work/package.log" >&2
    [ $status -ne 99 ] || fail "scripts/package left processes running (above)"
    fail "scripts/package ended with status $status (above)"
fi
version=$(dpkg-parsechangelog -l "$QM_ROOT/debian/changelog" -S Version)
deb="quillmoor_${version}_$(dpkg --print-architecture).deb"
[ -f "$root/root/quillmoor/dist/$deb" ] || fail "scripts/package left no dist/$deb"
grep 'quillmoor: ' "$work/package.log" >&2
qm_say "fresh Debian test passed: scripts/package filled dist/ ($(cd "$root/root/quillmoor/dist" && echo *))"
