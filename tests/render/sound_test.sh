#!/usr/bin/env bash
# The sound is heard: level 1 in the window under Xvfb with SDL's disk audio driver, which
# writes what the speakers would get to a file. While the tractor drives and plows the file
# must carry sound; after P pauses the game (two seconds of wall time) it must end in silence.
# Usage: sound_test.sh WHEATROAD
set -euo pipefail
game=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_test_lib.sh"
needs "sound test" xvfb-run
{ cat "$here/level1.scenario"; printf 'type P\nexpect audiopaused true\nwait 2\n'; } >"$tmp/sound.scenario"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/out.raw" in_window --script "$tmp/sound.scenario" >"$tmp/log" 2>&1 ||
  { echo "FAIL: the game exited with an error"; grep -v '^[0-9.]*$' "$tmp/log" | tail -5; exit 1; }
grep -q "mixing silently\|no sound output" "$tmp/log" && { echo "FAIL: the sound did not open"; exit 1; }
[ -s "$tmp/out.raw" ] || { echo "FAIL: no sound was written"; exit 1; }
# 16-bit samples: how many of them, how many audible, and the loudest.
loudness() {
  od -An -td2 -v | awk '{ for (i = 1; i <= NF; i++) { n++; v = $i < 0 ? -$i : $i; if (v > 64) l++; if (v > p) p = v } }
    END { print n + 0, l + 0, p + 0 }'
}
size=$(stat -c %s "$tmp/out.raw")
tail=100000  # the last half second or so, well inside the paused two seconds
read -r samples loud peak < <(head -c $((size - tail)) "$tmp/out.raw" | loudness)
echo "playing: $samples samples, $loud audible, peak $peak"
[ "$loud" -ge $((samples / 10)) ] && [ "$peak" -ge 1000 ] || { echo "FAIL: the game was silent"; exit 1; }
read -r samples loud peak < <(tail -c $tail "$tmp/out.raw" | loudness)
echo "paused: $samples samples, $loud audible, peak $peak"
[ "$loud" = 0 ] || { echo "FAIL: the paused game is still heard"; exit 1; }
echo "sound test passed"
