#!/usr/bin/env bash
# The browser build's speed and size: frames per second in levels 1 and 5 at 412 x 915 CSS pixels,
# device pixel ratio 2.625 and 1, in headless Chromium with SwiftShader (browser_bench.mjs), and the
# download (wasm + js + data) raw and gzipped. Goals: 30 fps at ratio 2.625, 60 at ratio 1;
# at most 3 MB gzipped.
# Usage: bench/browser_bench.sh [BUILD_WEB_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$root/build-web} seconds=${2:-10}
[ -f "$site/index.html" ] || { echo "no web build in $site: run scripts/build-web first"; exit 1; }
here=$root/tests/web
. "$here/web_test_lib.sh"
raw=0 packed=0
for f in "$site"/*.wasm "$site"/*.js "$site"/*.data; do
  [ -f "$f" ] || continue
  r=$(stat -c %s "$f") g=$(gzip -9 -c "$f" | wc -c)
  printf '%-14s %9d bytes, %9d gzipped\n' "$(basename "$f")" "$r" "$g"
  raw=$((raw + r)) packed=$((packed + g))
done
awk -v r=$raw -v g=$packed 'BEGIN { printf "download: %.2f MB, %.2f MB gzipped (goal: at most 3 MB gzipped)\n", r / 1e6, g / 1e6 }'
serve "$site"
start_chromium
timeout -k 5 960 bash -c "$(declare -f node_ws); node_ws '$root/bench/browser_bench.mjs' '$url' '$profile' '$seconds'"
