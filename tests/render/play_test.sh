#!/usr/bin/env bash
# Level 1 played in the window under Xvfb, through the window's own input path: events queued
# as the operating system would send them, hit-tested where the controls are drawn.
#   keys   the launch scene, the privacy panel, the menu and the level selection clicked with
#          the mouse, then level 1 driven with the arrow keys, E to couple and Space to work
#   touch  level 1 with two fingers on the on-screen pedals and steering buttons
#   mouse  level 1 with the one mouse pointer on the on-screen controls
#   carts  level 9 with the keyboard: the cow cart, then the horse cart
#   pad    level 1 with a game controller plugged in: triggers, stick, A, B and Start
# Usage: play_test.sh WHEATROAD keys|touch|mouse|carts|pad
set -euo pipefail
game=$1 way=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_test_lib.sh"
needs "play test" xvfb-run
case $way in
  keys) script=$here/play-keys.scenario ;;
  carts) script=$here/play-carts.scenario ;;
  pad) script=$here/play-pad.scenario ;;
  touch) sed 's/POINTER/tap/g; s/HOW/touch/g' "$here/play-screen.scenario" >"$tmp/play.scenario"; script=$tmp/play.scenario ;;
  mouse) sed 's/POINTER/click/g; s/HOW/mouse/g' "$here/play-screen.scenario" >"$tmp/play.scenario"; script=$tmp/play.scenario ;;
  *) echo "unknown way of playing: $way"; exit 2 ;;
esac
if ! in_window --script "$script" >"$tmp/log" 2>&1; then
  echo "FAIL: playing by $way"
  grep -v '^[0-9.]*$' "$tmp/log" | tail -5
  exit 1
fi
tail -1 "$tmp/log"
echo "played by $way"
