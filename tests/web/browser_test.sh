#!/usr/bin/env bash
# The browser build played in headless Chromium as a touch phone: TEST is phone (phone_test.mjs:
# level 1 by touch) or game (game_test.mjs: every level, through the game's own autoplay).
# Usage: browser_test.sh phone|game BUILD_WEB_DIR [SHOTS_DIR]; skipped (exit 77) without a web
# build, node or chromium, or with WHEATROAD_SKIP_WEB=1.
set -euo pipefail
test=$1 site=$2 shots=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/${test}_test.mjs" ] || { echo "no browser test called $test"; exit 2; }
if [ "${WHEATROAD_SKIP_WEB:-0}" = 1 ]; then echo "$test test skipped: WHEATROAD_SKIP_WEB=1"; exit 77; fi
for tool in node chromium python3; do
  command -v $tool >/dev/null || { echo "$test test skipped: $tool is missing (scripts/setup installs it)"; exit 77; }
done
[ -f "$site/index.html" ] || { echo "$test test skipped: no web build in $site (scripts/build-web makes it)"; exit 77; }
. "$here/web_test_lib.sh"
serve "$site"
start_chromium
# Bounded twice: the test's own limit, and this one should node itself hang.
case $test in game) limit=600 ;; *) limit=900 ;; esac
timeout -k 5 $limit bash -c "$(declare -f node_ws); node_ws '$here/${test}_test.mjs' '$url' '$profile' '$shots'"
