#!/usr/bin/env bash
# The browser stage of the test suite: builds the game for the browser into build-web/, installs
# the tests' npm packages from their lock file, and plays the page in Debian's Chromium and
# Debian's Firefox ESR, headless.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"
source "$QM_ROOT/scripts/lib/web.sh"

qm_need_packages chromium firefox-esr
# Debian's nodejs leaves npm to its own package; some builds of nodejs bring it along.
command -v npm >/dev/null 2>&1 || qm_need_packages npm
qm_say "building build-web/ and testing the game in a browser (Chromium and Firefox ESR, headless)"
qm_web_build
# The room tool makes the rooms and links the tests play (in the desktop build, build/).
ninja -C "$QM_BUILD" quillmoor-map >/dev/null
cd "$QM_ROOT/tests/web"
if ! timeout 300 npm ci --no-audit --no-fund --loglevel=error >/dev/null; then
    qm_say "npm could not install the browser tests' packages (tests/web/package-lock.json)"
    exit 1
fi
# One test file at a time: the games are played against the page's real 100 ms ticks. Each test
# and each file has a time limit, so a page that hangs fails the stage instead of holding it up.
# TAP output: one plain line a test, ok or not ok, also where the log is no terminal.
# The limit holds for a file's tests together too: the widths and scales of
# device_pixels.test.js take Firefox about three minutes here, more on a machine of two cores.
limit=()
case "$(node --help)" in *--test-timeout*) limit=(--test-timeout=480000) ;; esac  # newer Node.js only
# scripts.test.js tries scripts/web itself, which no browser sees, and Lighthouse drives Chromium
# alone: they run once.
status=0
for browser in chromium firefox; do
    for file in *.test.js; do
        [ "$browser" = firefox ] && { [ "$file" = scripts.test.js ] || [ "$file" = lighthouse.test.js ]; } && continue
        qm_say "tests/web/$file in $browser"
        QUILLMOOR_BROWSER=$browser QUILLMOOR_WEB_SITE="$QM_WEB_SITE" timeout -k 10 540 \
            node --test "${limit[@]}" --test-reporter=tap "$file" || status=1
    done
done
exit $status
