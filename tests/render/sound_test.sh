#!/usr/bin/env bash
# The sound is heard: level 1 in the window under Xvfb with SDL's disk audio driver, which
# writes what the speakers would get to a file. While the tractor drives and plows the file
# must carry sound, not silence.
# Usage: sound_test.sh WHEATROAD
set -euo pipefail
game=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v xvfb-run >/dev/null; then
  echo "sound test skipped: xvfb-run is missing (scripts/setup installs xvfb)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/out.raw" xvfb-run -a -s "-screen 0 1280x720x24" "$game" \
  --data-dir "$tmp/data" --promo-server http://127.0.0.1:9/ --script "$here/level1.scenario" >"$tmp/log" 2>&1 ||
  { echo "FAIL: the game exited with an error"; grep -v '^[0-9.]*$' "$tmp/log" | tail -5; exit 1; }
grep -q "mixing silently\|no sound output" "$tmp/log" && { echo "FAIL: the sound did not open"; exit 1; }
[ -s "$tmp/out.raw" ] || { echo "FAIL: no sound was written"; exit 1; }
# 16-bit samples: how many are not silent, and the loudest.
read -r samples loud peak < <(od -An -td2 -v "$tmp/out.raw" | awk '
  { for (i = 1; i <= NF; i++) { n++; v = $i < 0 ? -$i : $i; if (v > 64) l++; if (v > p) p = v } }
  END { print n + 0, l + 0, p + 0 }')
echo "sound: $samples samples, $loud audible, peak $peak"
[ "$loud" -ge $((samples / 10)) ] && [ "$peak" -ge 1000 ] || { echo "FAIL: the game was silent"; exit 1; }
echo "sound test passed"
