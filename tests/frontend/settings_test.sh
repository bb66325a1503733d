#!/usr/bin/env bash
# The settings outlast the run: scenarios/settings.scenario changes them on a data folder, and a
# second run on the same folder finds them in the store and on the panel.
# Usage: settings_test.sh WHEATROAD
set -euo pipefail
game=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for script in "$here/../../scenarios/settings.scenario" "$here/settings-again.scenario"; do
  "$game" --headless --data-dir "$tmp/data" --promo-server http://127.0.0.1:9/ --script "$script" >"$tmp/log" 2>&1 ||
    { echo "FAIL: $(basename "$script")"; tail -3 "$tmp/log"; exit 1; }
done
tail -1 "$tmp/log"
echo "settings kept across runs"
