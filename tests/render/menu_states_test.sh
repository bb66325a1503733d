#!/usr/bin/env bash
# The animated main menu in the window: each state of its animator shows its own panel, so the
# picture of each state differs from every other where the panels stand, and nothing stacks.
# Usage: menu_states_test.sh WHEATROAD PNG_PROBE [OUT_DIR]
set -euo pipefail
game=$1 probe=$2 out=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_test_lib.sh"
needs "menu states test" xvfb-run
# Each state, reached the way a player reaches it, then a second for its panel to settle.
declare -A reach=(
  [main]=''
  [help]='press Canvas/Main/Help'
  [exit]='press Canvas/Main/Exit'
  [levels]='press Canvas/Main/Play'
)
declare -A panel=([main]=Main [help]=Help [exit]=Exit [levels]=LevelSelection)
for state in "${!reach[@]}"; do
  { echo "scene MainMenu"; echo "frames 2"; [ -n "${reach[$state]}" ] && echo "${reach[$state]}"
    echo "frames 30"; echo "expect active Canvas/${panel[$state]}"; } >"$tmp/$state.scenario"
  rm -rf "$tmp/data"  # a first visit each time: the third would bring the rate prompt
  in_window --script "$tmp/$state.scenario" --screenshot "$tmp/$state.png" >"$tmp/$state.log" 2>&1 ||
    { echo "FAIL: $state: the game exited with an error"; tail -3 "$tmp/$state.log"; exit 1; }
done
fail=0
states=(main help exit levels)
for ((i = 0; i < ${#states[@]}; ++i)); do
  for ((j = i + 1; j < ${#states[@]}; ++j)); do
    a=${states[i]} b=${states[j]}
    read -r _ d < <("$probe" diff "$tmp/$a.png" "$tmp/$b.png" 240 120 800 480)
    echo "$a against $b: mean difference $d"
    [ "$d" -ge 8 ] || { echo "FAIL: the $a and $b states look alike"; fail=1; }
  done
done
[ -z "$out" ] || cp "$tmp"/*.png "$out/"
[ $fail = 0 ] && echo "menu states test passed"
exit $fail
