#!/usr/bin/env bash
# Real X events into the window, as a desktop delivers them: xdotool clicks Continue on the
# privacy panel, then Exit and Yes on the main menu. The game must store the consent and
# quit by itself. The points are where the main menu's scene places those buttons in a
# 1280x720 window.
# Usage: os_input_test.sh WHEATROAD
set -euo pipefail
game=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_test_lib.sh"
needs "OS input test" xvfb-run xdotool
cat >"$tmp/desktop.sh" <<'INNER'
set -u
game=$1 tmp=$2
"$game" --scene MainScreen --data-dir "$tmp/data" --promo-server http://127.0.0.1:9/ >"$tmp/log" 2>&1 &
pid=$!
wid=$(timeout 15 xdotool search --sync --name "Wheat Road" | head -1) || { echo "no window appeared"; kill $pid; exit 1; }
sleep 1
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.5; }
click 460 530  # Continue
click 640 630  # Exit
click 460 400  # Yes
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "the game did not quit on Exit, Yes"; kill $pid; exit 1; fi
wait $pid
INNER
if ! xvfb-run -a -s "-screen 0 1280x720x24" bash "$tmp/desktop.sh" "$game" "$tmp"; then
  echo "FAIL: clicks from the desktop did not work the menu"
  tail -5 "$tmp/log"
  exit 1
fi
printf 'expect store PolicyAgreed 1\n' >"$tmp/check.scenario"
"$game" --headless --scene MainScreen --data-dir "$tmp/data" --promo-server http://127.0.0.1:9/ \
  --script "$tmp/check.scenario" >"$tmp/check.log" 2>&1 || { echo "FAIL: the consent was not stored"; tail -2 "$tmp/check.log"; exit 1; }
echo "desktop clicks reached the game: consent stored, the game quit from its menu"
