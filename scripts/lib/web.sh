# Shared by scripts/web and the browser tests: building Quillmoor for a web browser into
# build-web/ with Debian's Emscripten.

QM_WEB_BUILD="$QM_ROOT/build-web"
QM_WEB_SITE="$QM_WEB_BUILD/www"  # the folder a web server serves
# fonts-liberation2 and python3-fonttools (with python3-brotli for WOFF2) make the page's web fonts.
QM_WEB_PACKAGES=(cmake ninja-build emscripten node-acorn nodejs python3 fonts-liberation2 python3-fonttools
    python3-brotli)

# Emscripten's optimiser needs Debian's acorn, which lives outside Node's own search path.
qm_web_env() {
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
}

# Debian ships Emscripten's system libraries prebuilt in a read-only cache. Where that cache is
# not complete, they are built once into build-web/em-cache instead (the first build then takes
# several minutes; later builds reuse them).
qm_web_own_cache() {
    export EM_CACHE="$QM_WEB_BUILD/em-cache" EM_FROZEN_CACHE=
    mkdir -p "$EM_CACHE"
    qm_say "Emscripten's system libraries are built once into $EM_CACHE (this can take minutes)"
}

qm_web_configure() {
    local werror
    werror=$(qm_werror)
    qm_configured "$QM_WEB_BUILD" "$werror" &&
        grep -qxF "QUILLMOOR_ICONS:PATH=$QM_BUILD/icons/hicolor" "$QM_WEB_BUILD/CMakeCache.txt" && return 0
    emcmake cmake -S "$QM_ROOT/web" -B "$QM_WEB_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLMOOR_WERROR=$werror -DQUILLMOOR_ICONS="$QM_BUILD/icons/hicolor" >"$QM_WEB_BUILD/configure.log" 2>&1
}

# The page's manifest shows the game's own icon set, which the desktop build makes: its icons
# are built in build/ (configured as scripts/play and scripts/test configure it).
qm_web_icons() {
    qm_need_packages "${QM_BUILD_PACKAGES[@]}"
    qm_configure
    if ! ninja -C "$QM_BUILD" icons >"$QM_WEB_BUILD/icons.log" 2>&1; then
        tail -n 20 "$QM_WEB_BUILD/icons.log" >&2
        qm_say "the game's icons could not be built in $QM_BUILD; see $QM_WEB_BUILD/icons.log"
        exit 1
    fi
}

# The end of a good build: the lock on build-web/ is let go.
qm_web_built() {
    exec 9>&-
    qm_say "built the browser game in $QM_WEB_SITE"
}

# Builds the page, the program and the pictures and rooms beside them into build-web/.
qm_web_build() {
    qm_need_packages "${QM_WEB_PACKAGES[@]}"
    qm_web_env
    mkdir -p "$QM_WEB_BUILD"
    # Two builds at once in one folder would write over each other's files; the second waits.
    # The lock is let go as soon as the build is done, so nothing started afterwards (the web
    # server above all) inherits it.
    exec 9>"$QM_WEB_BUILD/.build-lock"
    if ! flock -n 9; then
        qm_say "another build of $QM_WEB_BUILD is running (it holds $QM_WEB_BUILD/.build-lock); waiting for it to finish"
        flock 9
    fi
    qm_web_icons
    if [ -d "$QM_WEB_BUILD/em-cache" ]; then
        export EM_CACHE="$QM_WEB_BUILD/em-cache" EM_FROZEN_CACHE=
    else
        local cache
        cache=$(em-config CACHE 2>/dev/null || true)
        [ -f "$cache/sysroot_install.stamp" ] || qm_web_own_cache
    fi
    local log="$QM_WEB_BUILD/build.log"
    if qm_web_configure && ninja -C "$QM_WEB_BUILD" >"$log" 2>&1; then
        qm_web_built
        return 0
    fi
    # A frozen cache that lacks a library this build needs: build the libraries ourselves.
    if [ -z "${EM_CACHE:-}" ] && grep -qs "FROZEN_CACHE is set" "$log" "$QM_WEB_BUILD/configure.log"; then
        qm_web_own_cache
        rm -f "$QM_WEB_BUILD/CMakeCache.txt"
        if qm_web_configure && ninja -C "$QM_WEB_BUILD" >"$log" 2>&1; then
            qm_web_built
            return 0
        fi
    fi
    tail -n 40 "$log" "$QM_WEB_BUILD/configure.log" >&2 2>/dev/null || true
    qm_say "the browser build failed; see $log"
    exit 1
}
