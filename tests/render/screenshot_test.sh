#!/usr/bin/env bash
# The window under Xvfb with Mesa's software GL: a screenshot of the main menu and one of
# level 1 in play are drawn (not one flat colour) and differ where the level shows its world;
# level 1's story card hides the mission card beneath it; at high quality the tractor's shadow
# darkens the grass beside it, at low quality (no shadows) that grass is as bright as the rest.
# Usage: screenshot_test.sh WHEATROAD PNG_PROBE [OUT_DIR]   (OUT_DIR gets the two pictures)
set -euo pipefail
game=$1 probe=$2 out=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_test_lib.sh"
needs "screenshot test" xvfb-run
shoot() {
  local name=$1 screen=$2; shift 2
  in_window "$@" --screenshot "$tmp/$name.png" >"$tmp/$name.log" 2>&1 ||
    { echo "FAIL: $name: the game exited with an error"; tail -5 "$tmp/$name.log"; exit 1; }
  [ -s "$tmp/$name.png" ] || { echo "FAIL: $name: no screenshot written"; exit 1; }
  grep '^window:' "$tmp/$name.log" || true
}
shoot menu 1280x720 --script "$here/menu.scenario"
shoot level1 1280x720 --quality high --script "$here/level1.scenario"
shoot briefing 1280x720 --script "$here/briefing.scenario"
# Full screen on a larger desktop: the window takes the whole screen and the menu scales up
# to fill it, so even its top-right corner is drawn.
shoot full 1600x900 --fullscreen --script "$here/menu.scenario"
# Last: the quality it sets stays stored for the runs after it.
shoot level1low 1280x720 --quality low --script "$here/level1.scenario"

fail=0
for name in menu level1 level1low; do
  read -r _ w h _ _ _ _ _ spread < <("$probe" stats "$tmp/$name.png")
  echo "$name: ${w}x${h}, brightness spread $spread"
  [ "$w" = 1280 ] && [ "$h" = 720 ] || { echo "FAIL: $name is ${w}x${h}, not 1280x720"; fail=1; }
  [ "$spread" -ge 40 ] || { echo "FAIL: $name looks blank (spread $spread)"; fail=1; }
done
# The middle of the screen: the tractor and the field in the level, the menu's own view there.
read -r _ d < <("$probe" diff "$tmp/menu.png" "$tmp/level1.png" 400 250 480 300)
echo "menu against level 1, middle of the screen: mean difference $d"
[ "$d" -ge 10 ] || { echo "FAIL: the menu and level 1 look alike in the middle (difference $d)"; fail=1; }
# Above the horizon, between the HUD's texts, level 1 shows the sky of its 3D world.
read -r _ _ _ _ r g b _ _ < <("$probe" stats "$tmp/level1.png" 250 64 780 18)
echo "level 1 sky strip: mean colour $r $g $b"
[ "$b" -ge $((r + 40)) ] || { echo "FAIL: level 1 shows no sky above the horizon ($r $g $b)"; fail=1; }
# The story card is opaque: where the mission card beneath has its title, the story card shows
# only its own even colour, a dark green.
read -r _ _ _ _ r g b _ spread < <("$probe" stats "$tmp/briefing.png" 200 120 880 160)
echo "briefing, top of the story card: mean colour $r $g $b, brightness spread $spread"
[ "$spread" -le 12 ] || { echo "FAIL: something shows through the story card (spread $spread)"; fail=1; }
[ "$g" -ge $((r + 15)) ] && [ "$g" -ge $((b + 5)) ] && [ $((r + g + b)) -le 300 ] ||
  { echo "FAIL: the story card is not its dark green ($r $g $b)"; fail=1; }
# The sun stands to the right of the field: the tractor's shadow falls on the grass to its
# left (the first region) and leaves the grass farther left (the second) in the sun.
brightness() { read -r _ _ _ _ r g b _ _ < <("$probe" stats "$@"); echo $((r + g + b)); }
under=$(brightness "$tmp/level1.png" 470 490 50 30)
beside=$(brightness "$tmp/level1.png" 340 490 60 30)
under_low=$(brightness "$tmp/level1low.png" 470 490 50 30)
beside_low=$(brightness "$tmp/level1low.png" 340 490 60 30)
echo "level 1 grass beside the tractor: high $under (in the sun $beside), low $under_low (in the sun $beside_low)"
[ $((under * 10)) -le $((beside * 8)) ] || { echo "FAIL: no shadow beside the tractor at high quality ($under against $beside)"; fail=1; }
[ $((under_low * 10)) -ge $((beside_low * 9)) ] || { echo "FAIL: a shadow at low quality ($under_low against $beside_low)"; fail=1; }
read -r _ w h _ _ _ _ _ _ < <("$probe" stats "$tmp/full.png")
read -r _ _ _ _ r g b _ _ < <("$probe" stats "$tmp/full.png" 1400 820 180 60)
echo "full screen: ${w}x${h}, bottom-right corner mean colour $r $g $b"
[ "$w" = 1600 ] && [ "$h" = 900 ] || { echo "FAIL: full screen is ${w}x${h}, not 1600x900"; fail=1; }
[ $((r + g + b)) -ge 120 ] || { echo "FAIL: full screen leaves its bottom-right corner undrawn"; fail=1; }
if [ -n "$out" ]; then
  cp "$tmp/menu.png" "$out/main-menu.png"
  cp "$tmp/level1.png" "$out/level1.png"
fi
[ $fail = 0 ] && echo "screenshot test passed"
exit $fail
