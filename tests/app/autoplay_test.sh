#!/usr/bin/env bash
# The whole game through the player's controls on a fresh data folder; afterwards the store
# holds the last level open and chosen, and the level selection shows every level open.
set -u
game=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$game" --headless --autoplay --data-dir "$data" --log "$data/debug.log" >"$data/out" 2>&1
rc=$?
cat "$data/out"
[ "$rc" -eq 0 ] || { echo "FAIL autoplay exit $rc"; exit 1; }
# A quiet program: the player sees a line a level and the summary; the debug log has the rest.
lines=$(wc -l <"$data/out")
[ "$lines" -le 20 ] || { echo "FAIL the autoplay printed $lines lines, not a few dozen at most"; exit 1; }
grep -q '^level 7$' "$data/debug.log" || { echo "FAIL the debug lines did not reach --log"; exit 1; }

{
  echo 'expect store levelUnlock 9'
  echo 'expect store level 9'
  echo 'until scene MainScreen within 3.5'
  echo 'frames 1'
  echo 'expect inactive Consent'
  echo 'press Canvas/Main/Play'
  echo 'until scene LevelSelection within 1'
  echo 'frames 1'
  for i in 1 2 3 4 5 6 7 8 9; do
    echo "expect field LevelSelection/Levels/Level$i Button.interactable true"
    echo "expect inactive LevelSelection/Levels/Level$i/lock"
  done
} >"$data/after.scenario"
"$game" --headless --script "$data/after.scenario" --data-dir "$data" | tail -1
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || { echo "FAIL the level selection after the autoplay"; exit 1; }
