# Shared by scripts/play and scripts/test: finding the repository, installing what is missing from
# Debian's packages, and configuring the build folder.

QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QM_BUILD="$QM_ROOT/build"
QM_JOBS=$(nproc 2>/dev/null || echo 2)

qm_say() { printf 'quillmoor: %s\n' "$*" >&2; }

# How long apt-get waits for another apt or dpkg (a desktop updating itself, say) to let go of the
# package system's locks, in seconds.
QM_APT_WAIT=600

# True while some process holds one of the package system's locks (a lock in /proc/locks on the
# lock file's inode).
qm_apt_busy() {
    local file inode
    for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
        /var/cache/apt/archives/lock; do
        inode=$(stat -c %i "$file" 2>/dev/null) || continue
        grep -q ":$inode " /proc/locks 2>/dev/null && return 0
    done
    return 1
}

# What runs apt-get: nothing as root, else sudo (set by qm_need_packages).
QM_SUDO=()

# Runs apt-get "$@" quietly, waiting up to QM_APT_WAIT seconds for the package system's locks and
# saying so once: apt-get itself waits for dpkg's lock (DPkg::Lock::Timeout), and a run that fails
# on a lock all the same (apt-get update does not wait for the lock of its lists) is tried again.
# On failure apt-get's errors are shown. apt-get speaks English here (C.UTF-8): its words tell a lock
# that another program holds from any other failure, in every locale the user may have.
qm_apt() {
    local log waiting="" until=$((SECONDS + QM_APT_WAIT))
    log=$(mktemp "${TMPDIR:-/tmp}/quillmoor-apt.XXXXXX") || return 1
    while :; do
        if [ -z "$waiting" ] && qm_apt_busy; then
            qm_say "waiting for another apt or dpkg to finish (at most $((QM_APT_WAIT / 60)) minutes)"
            waiting=yes
        fi
        if "${QM_SUDO[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 apt-get -q \
            -o DPkg::Lock::Timeout=$QM_APT_WAIT "$@" >/dev/null 2>"$log"; then
            rm -f "$log"
            return 0
        fi
        grep -q 'Could not get lock' "$log" && [ $SECONDS -lt $until ] || break
        sleep 2
    done
    cat "$log" >&2
    rm -f "$log"
    return 1
}

# Installs the Debian packages among "$@" that are not installed yet: with apt-get as root, else
# through sudo, else it prints the exact command and stops. It waits while another apt runs.
qm_need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        QM_SUDO=()
    elif command -v sudo >/dev/null 2>&1; then
        QM_SUDO=(sudo)
    else
        qm_say "these Debian packages are missing and this user cannot install them. Run:"
        printf '  apt-get update && apt-get install -y %s\n' "${missing[*]}" >&2
        qm_say "as root, then run this command again."
        exit 1
    fi
    qm_say "installing missing Debian packages: ${missing[*]}"
    if ! qm_apt update || ! qm_apt install -y "${missing[@]}"; then
        qm_say "apt-get could not install: ${missing[*]}"
        qm_say "install them by hand (apt-get install -y ${missing[*]}) and run this command again."
        exit 1
    fi
}

# What the game needs to build and run. fonts-liberation holds Liberation Sans and Liberation
# Serif, which the windows ask for where "MS Sans Serif" and "Times New Roman" are missing: they
# have the same letter widths, so every text fits its label. qt6-wayland is Qt's native Wayland
# platform, which the game uses on a Wayland desktop without XWayland.
QM_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libxcb1-dev
    libwayland-dev fonts-dejavu-core fonts-liberation libgtest-dev libbenchmark-dev zlib1g-dev)

# The Debian packaging tools of scripts/package; the build's own needs come from debian/control.
QM_PACKAGE_PACKAGES=(debhelper dpkg-dev lintian git xz-utils)

# Whether warnings are errors: ON when CI is set.
qm_werror() {
    if [ -n "${CI:-}" ]; then echo ON; else echo OFF; fi
}

# True when the build folder $1 is configured already with warnings as errors $2 (ON or OFF).
qm_configured() {
    [ -f "$1/build.ninja" ] && grep -q "^QUILLMOOR_WERROR:BOOL=$2\$" "$1/CMakeCache.txt" 2>/dev/null
}

# Configures build/ once; later runs leave it to ninja, which re-runs cmake when a CMakeLists.txt
# changes. Warnings are errors when CI is set.
qm_configure() {
    local werror
    werror=$(qm_werror)
    qm_configured "$QM_BUILD" "$werror" && return 0
    qm_say "configuring build/ (CMake, Ninja)"
    cmake -S "$QM_ROOT" -B "$QM_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLMOOR_WERROR=$werror >/dev/null || { qm_say "cmake could not configure build/"; exit 1; }
}
