#!/usr/bin/env bash
# The source package built as Debian's build daemons build it: in a clean bookworm chroot that
# holds only the buildd essentials (mmdebstrap --variant=buildd from this machine's Debian apt
# sources) and what `apt-get build-dep` of the .dsc installs, by a user who is not root and whose
# HOME does not exist, with the build's tests on. The build runs without the network (a network
# namespace of its own with only loopback, so its tests stay off this machine's ports) and in a
# process namespace of its own, whose processes are listed when dpkg-buildpackage is done: a
# build or test that leaves one running fails the build, and the namespace's end stops it.
#
# Usage: buildd.sh DSC OUTDIR. The binary packages, the .buildinfo, the .changes and build.log go
# to OUTDIR. The chroot tarball and the downloaded packages are kept in $QM_BUILDD_CACHE
# (build/buildd-cache unless set), so a second run downloads nothing it has; a chroot older than
# a week is made again. Runs as root only.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

fail() {
    qm_say "buildd build FAILED: $*"
    exit 1
}
[ $# -eq 2 ] || fail "usage: buildd.sh DSC OUTDIR"
[ "$(id -u)" -eq 0 ] || fail "it makes a chroot and namespaces, and so needs root"
dsc=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
[ -f "$dsc" ] || fail "no source package $1"
for tool in mmdebstrap unshare ip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (apt-get install mmdebstrap util-linux iproute2)"
done
cache=${QM_BUILDD_CACHE:-$QM_BUILD/buildd-cache}
mkdir -p "$cache/archives/partial"

# Debian's sources of this machine, the ones that name a Debian archive (a third-party source's
# key is not in the chroot).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q '^[^#]*/debian' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine has no Debian apt sources in /etc/apt"
key=$(cat "${sources[@]}" | sha256sum | cut -c1-16)
base="$cache/bookworm-buildd-$key.tar"
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    qm_say "making a clean bookworm buildd chroot (mmdebstrap) into ${base#"$QM_ROOT"/}"
    rm -rf "$cache"/bookworm-buildd-*.tar*
    mmdebstrap --variant=buildd --format=tar --quiet bookworm "$base.new" "${sources[@]}" >"$out/mmdebstrap.log" 2>&1 ||
        { rm -rf "$base.new"; cat "$out/mmdebstrap.log" >&2; fail "mmdebstrap"; }
    mv "$base.new" "$base"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-buildd.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir "$root"
tar -C "$root" -xf "$base"
mkdir "$root/build"
# The .dsc and the files it lists.
cp "$dsc" "$root/build/"
for f in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc"); do
    cp "$(dirname "$dsc")/$f" "$root/build/"
done
echo 'builder:x:1000:1000:Quillmoor builder:/sbuild-nonexistent:/bin/sh' >>"$root/etc/passwd"
echo 'builder:x:1000:' >>"$root/etc/group"
chown 1000:1000 "$root/build"
dsc_name=${dsc##*/}

# Runs the shell commands $1 in the chroot as PID 1 of a process namespace of its own, with a
# private /proc, /sys, /dev/pts and /dev/shm; the extra arguments go to unshare (--net, say).
in_chroot() {
    local script=$1
    shift
    unshare --mount --pid --fork --propagation private "$@" bash -c '
        set -e
        root=$1 cache=$2
        ip link set lo up 2>/dev/null || true
        mount -t proc proc "$root/proc"
        mount -t sysfs -o ro sysfs "$root/sys"
        mount --bind /dev "$root/dev"
        mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        mount --bind "$cache/archives" "$root/var/cache/apt/archives"
        status=0
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
            bash -c "$3" || status=$?
        # What is still running here was left by the build: this PID 1 and its own lister aside.
        left=$(bash "$4" "$root")
        if [ -n "$left" ]; then
            echo "left running after the build:" >&2
            echo "$left" >&2
            [ $status -ne 0 ] || status=99
        fi
        exit $status' bash "$root" "$cache" "$script" "$QM_ROOT/tests/package/left_running.sh"
}

qm_say "installing the build dependencies of $dsc_name in the chroot (apt-get build-dep)"
in_chroot "
    export DEBIAN_FRONTEND=noninteractive
    apt-get -q update && apt-get -q -y --no-install-recommends build-dep /build/$dsc_name" \
    >"$out/build-dep.log" 2>&1 || { tail -n 40 "$out/build-dep.log" >&2; fail "apt-get build-dep of $dsc_name"; }

jobs=$QM_JOBS
qm_say "building $dsc_name in the chroot, tests on, without network, as a user ($jobs jobs)"
status=0
in_chroot "
    cd /build && setpriv --reuid=1000 --regid=1000 --init-groups --reset-env env HOME=/sbuild-nonexistent \
        LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=parallel=$jobs sh -ec '
        dpkg-source -x $dsc_name quillmoor
        cd quillmoor
        dpkg-buildpackage -us -uc -b'" --net >"$out/build.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    tail -n 80 "$out/build.log" >&2
    [ $status -ne 99 ] || fail "the build left processes running (above)"
    fail "dpkg-buildpackage in the chroot (the whole log: ${out#"$QM_ROOT"/}/build.log)"
fi
for f in "$root"/build/*.deb "$root"/build/*.buildinfo "$root"/build/*.changes; do
    [ -f "$f" ] && cp "$f" "$out/"
done
qm_say "built in the chroot: $(cd "$out" && echo *.deb)"
