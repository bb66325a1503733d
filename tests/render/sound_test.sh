#!/usr/bin/env bash
# The sound is heard: level 1 in the window under Xvfb with SDL's disk audio driver, which
# writes what the speakers would get to a file. While the tractor drives and plows the file
# must carry sound; after P pauses the game (two seconds of wall time) it must end in silence.
# Then short runs, each heard on its own:
#   music   the menu music alone (sound volume 0) past its loop point: no jump anywhere
#   muted   music volume 0 on the launch screen: silence
#   idle, gas  level 1 with the tractor standing, and with the gas held: the engine's pitch
#           (zero crossings a second) and loudness rise with the gas
#   tick    level 1's countdown from 9.5 s: a tick for each of the last seconds
#   cart    level 9's cow cart standing (silent: no engine), then drawn on with the gas held:
#           the cows call and their hooves clop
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

# Left channel: samples, peak, largest second difference (a jump or click shows as a large
# one; smooth music keeps it small), zero crossings a second (with hysteresis, so the engine's
# rasp does not count), RMS, and bursts of sharp edges (ticks) at least 30 ms apart.
stats() {
  od -An -td2 -v -w4 | awk -v rate=44100 '{ x = $1; n++; v = x < 0 ? -x : x; if (v > pk) pk = v; s2 += x * x
      if (n > 2) { d2 = x - 2 * p + pp; if (d2 < 0) d2 = -d2; if (d2 > m2) m2 = d2 }
      if (x > 400 && st <= 0) { if (st < 0) c++; st = 1 } else if (x < -400 && st >= 0) { if (st > 0) c++; st = -1 }
      d = x - p; if (d < 0) d = -d; if (d > 1500) { if (n - last > rate * 0.03) b++; last = n }
      pp = p; p = x }
    END { printf "%d %d %d %.0f %.0f %d\n", n, pk, m2, c * rate / (n ? n : 1), sqrt(s2 / (n ? n : 1)), b }'
}
hear() {  # NAME, then the scenario's lines on stdin; leaves $tmp/NAME.raw. Each run starts afresh.
  cat >"$tmp/$1.scenario"
  rm -rf "$tmp/data"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/$1.raw" in_window --script "$tmp/$1.scenario" >"$tmp/$1.log" 2>&1 ||
    { echo "FAIL: the $1 run exited with an error"; grep -v '^[0-9.]*$' "$tmp/$1.log" | tail -5; exit 1; }
}
last=88200  # the last half second
level1='store level 1
store musicVolume 0
scene GamePlay
frames 2
click Canvas/StoryPanel/Close
click Canvas/InfoPanel/Close
expect active Canvas/HUD'

printf 'store soundVolume 0\nframes 1\nexpect store soundVolume 0\nwait 9\n' | hear music  # the tune is 8 s long
read -r n peak jump _ < <(stats <"$tmp/music.raw")
echo "music: $n samples, peak $peak, largest second difference $jump"
[ "$peak" -ge 3000 ] || { echo "FAIL: the music is not heard"; exit 1; }
[ "$jump" -le 400 ] || { echo "FAIL: the music jumps somewhere (its loop?): $jump"; exit 1; }

printf 'store musicVolume 0\nframes 1\nexpect store musicVolume 0\nwait 2\n' | hear muted
read -r n peak _ < <(stats <"$tmp/muted.raw")
echo "muted: $n samples, peak $peak"
[ "$peak" -le 64 ] || { echo "FAIL: music volume 0 still plays music"; exit 1; }

printf '%s\nwait 2\n' "$level1" | hear idle
printf '%s\nhold Up\nwait 2.5\n' "$level1" | hear gas
read -r _ _ _ idleCross idleRms idleTicks < <(tail -c $last "$tmp/idle.raw" | stats)
read -r _ _ _ gasCross gasRms _ < <(tail -c $last "$tmp/gas.raw" | stats)
echo "engine standing: $idleCross crossings/s, RMS $idleRms; gas held: $gasCross crossings/s, RMS $gasRms"
[ "$idleRms" -gt 200 ] || { echo "FAIL: the standing tractor's engine is not heard"; exit 1; }
[ "$gasCross" -ge $((idleCross * 14 / 10)) ] || { echo "FAIL: the engine's pitch does not rise with the gas"; exit 1; }
[ "$gasRms" -ge $((idleRms * 3 / 2)) ] || { echo "FAIL: the engine is not louder with the gas"; exit 1; }

printf '%s\nset Levels/Level1/Clock Time_Manager.EndingTime 9.5\nuntil text Canvas/HUD/Counter " 1" within 12\nwait 0.3\n' "$level1" | hear tick
read -r _ _ _ _ _ ticks < <(stats <"$tmp/tick.raw")
read -r _ _ _ _ _ quiet < <(stats <"$tmp/idle.raw")
echo "ticks in the last ten seconds: $ticks (standing without the countdown: $quiet)"
[ "$ticks" -ge $((quiet + 8)) ] || { echo "FAIL: the last seconds of the countdown do not tick"; exit 1; }

printf 'store level 9\nstore levelUnlock 9\nstore musicVolume 0\nscene GamePlay\nframes 2\nclick Canvas/StoryPanel/Close\nclick Canvas/InfoPanel/Close\nexpect active BullCart9\nwait 1.5\nhold Up\nwait 3\n' |
  hear cart
size=$(stat -c %s "$tmp/cart.raw")
read -r _ standing _ < <(head -c $((size - 7 * last)) "$tmp/cart.raw" | tail -c $last | stats)  # 4 to 3.5 s before the end
read -r _ peak _ _ _ steps < <(tail -c $((4 * last)) "$tmp/cart.raw" | stats)
echo "cart standing: peak $standing; moving: peak $peak, $steps hoofbeats"
[ "$standing" -le 64 ] || { echo "FAIL: the standing cart is heard"; exit 1; }
[ "$peak" -ge 3000 ] && [ "$steps" -ge 3 ] || { echo "FAIL: the cart's animals are not heard as it moves"; exit 1; }
echo "sound test passed"
