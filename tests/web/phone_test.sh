#!/usr/bin/env bash
# The browser build played in headless Chromium as a touch phone (see phone_test.mjs).
# Usage: phone_test.sh BUILD_WEB_DIR [SHOTS_DIR]; skipped (exit 77) without a web build, node or
# chromium, or with WHEATROAD_SKIP_WEB=1.
set -euo pipefail
site=$1 shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WHEATROAD_SKIP_WEB:-0}" = 1 ]; then echo "phone test skipped: WHEATROAD_SKIP_WEB=1"; exit 77; fi
for tool in node chromium python3; do
  command -v $tool >/dev/null || { echo "phone test skipped: $tool is missing (scripts/setup installs it)"; exit 77; }
done
[ -f "$site/index.html" ] || { echo "phone test skipped: no web build in $site (scripts/build-web makes it)"; exit 77; }
. "$here/web_test_lib.sh"
serve "$site"
start_chromium
# Bounded twice: the test's own limit, and this one should node itself hang.
timeout -k 5 900 bash -c "$(declare -f node_ws); node_ws '$here/phone_test.mjs' '$url' '$profile' '$shots'"
