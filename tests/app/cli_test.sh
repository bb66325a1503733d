#!/usr/bin/env bash
# Bad command lines and bad files give one clear message and a non-zero exit, never a crash;
# a damaged settings file is moved aside and the game plays on.
set -u
game=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

check() {  # name, expected exit (0 or "fail"), text the output must contain, command...
  local name=$1 want=$2 text=$3
  shift 3
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" -ge 128 ]; then
    echo "FAIL $name: crashed (exit $rc)"; failures=$((failures + 1)); return
  fi
  if { [ "$want" = 0 ] && [ "$rc" -ne 0 ]; } || { [ "$want" = fail ] && [ "$rc" -eq 0 ]; }; then
    echo "FAIL $name: exit $rc"; echo "$out" | head -5; failures=$((failures + 1)); return
  fi
  if ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: output lacks '$text'"; echo "$out" | head -5; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

mkdir -p "$tmp/scenes" "$tmp/data"
echo '{"objects": [{"name": "A", "components": [{"type": "Text", "text": 5}]}]}' >"$tmp/scenes/Typo.json"
echo '{"objects": [ {"name": ' >"$tmp/scenes/Cut.json"
echo 'expect scene Launch' >"$tmp/ok.scenario"
head -c 3000 /dev/urandom >"$tmp/data/settings.db"

check help 0 "--script" "$game" --help
check unknown-option fail "--bogus" "$game" --headless --bogus
check missing-script fail "nowhere.scenario" "$game" --headless --script "$tmp/nowhere.scenario"
check bad-dt fail "--dt" "$game" --headless --dt 0
check bad-frames fail "--frames: must be 0 or more" "$game" --headless --frames -3
check from-past-last fail "--from must be 1 to 9" "$game" --headless --autoplay --from 12 --data-dir "$tmp/never"
check from-zero fail "--from: must be 1 or more" "$game" --headless --autoplay --from 0
check no-levels fail "--levels: must be 1 or more" "$game" --headless --autoplay --levels 0
check empty-data-dir fail "--data-dir must name a folder" "$game" --headless --data-dir "" --frames 1
printf 'frames 1\njump 3\n' >"$tmp/typo.scenario"
check scenario-typo fail "typo.scenario:2: unknown command \`jump\`" "$game" --headless --script "$tmp/typo.scenario"
printf 'frames 1\n' >"$tmp/unchecked.scenario"
check scenario-unchecked fail "the scenario checks nothing" "$game" --headless --script "$tmp/unchecked.scenario"
check unknown-scene fail "no scene named \`Nowhere\`" "$game" --headless --scene Nowhere --frames 1
check bad-field fail "Typo.json: A (Text): field \`text\` expects a string" \
  "$game" --headless --scenes "$tmp/scenes" --scene Typo --frames 1
check cut-json fail "Cut.json: not a valid scene file" "$game" --headless --scenes "$tmp/scenes" --scene Cut --frames 1
check damaged-settings 0 "is damaged" "$game" --headless --data-dir "$tmp/data" --script "$tmp/ok.scenario"
# The README's scenario tables are the grammar's own, printed from its declarations.
readme=$(dirname "$0")/../../README.md
if diff <(sed -n '/^## Scenario language/,/^## [^S]/p' "$readme" | grep '^|') \
  <("$game" --list-verbs | grep '^|') >"$tmp/tables.diff"; then
  echo "ok   list-verbs"
else
  echo "FAIL list-verbs: the README's scenario tables differ from wheatroad --list-verbs (< README, > program):"
  head -20 "$tmp/tables.diff"; failures=$((failures + 1))
fi
# A program without its window module beside it still plays, headless, and says why.
mkdir -p "$tmp/alone" && cp "$game" "$tmp/alone/wheatroad"
check no-window-module 0 "wheatroad-window.so is not installed beside the program; running headless" \
  "$tmp/alone/wheatroad" --scenes "$(dirname "$game")/scenes" --data-dir "$tmp/alone/data" --frames 2
# Without its physics module (missing, or not one that loads) a level cannot play: it says so and stops.
check no-physics-module fail "wheatroad-physics.so is not installed beside the program; a level cannot play without it" \
  "$tmp/alone/wheatroad" --scenes "$(dirname "$game")/scenes" --data-dir "$tmp/alone/data" --headless --autoplay --levels 1
# It stops through the engine's own exit: the autoplay reports how far it got, what the front end
# stored is kept, and the status is 1, as for any level not completed.
out=$("$tmp/alone/wheatroad" --scenes "$(dirname "$game")/scenes" --data-dir "$tmp/alone/stopped" --headless --autoplay \
  --levels 1 2>&1)
rc=$?
printf 'expect store PolicyAgreed 1\nexpect store level 1\n' >"$tmp/stored.scenario"
if [ "$rc" -ne 1 ]; then
  echo "FAIL no-physics-module-stops: exit $rc, not 1"; failures=$((failures + 1))
elif ! grep -qF "autoplay: 0 of 1 levels completed" <<<"$out"; then
  echo "FAIL no-physics-module-stops: no summary, so it did not unwind"; echo "$out" | head -5; failures=$((failures + 1))
elif ! "$game" --headless --data-dir "$tmp/alone/stopped" --script "$tmp/stored.scenario" >/dev/null; then
  echo "FAIL no-physics-module-stops: the front end's settings were not kept"; failures=$((failures + 1))
else
  echo "ok   no-physics-module-stops"
fi
# A scenario on a level fails there too, rather than passing with the checks it reached.
printf 'frames 2\nexpect scene GamePlay\n' >"$tmp/level.scenario"
check no-physics-module-scenario fail "level.scenario: the game stopped" \
  "$tmp/alone/wheatroad" --scenes "$(dirname "$game")/scenes" --headless --scene GamePlay --script "$tmp/level.scenario"
mkdir -p "$tmp/broken" && cp "$game" "$tmp/broken/wheatroad" && echo "not a module" >"$tmp/broken/wheatroad-physics.so"
check broken-physics-module fail "physics: the physics module does not load" \
  "$tmp/broken/wheatroad" --scenes "$(dirname "$game")/scenes" --data-dir "$tmp/broken/data" --headless --autoplay --levels 1
# What a run loads: --help neither SQLite, libcurl, the picture decoders nor Bullet; a level played from the menu SQLite
# for its settings and Bullet for its physics, and still no libcurl while the promotion displays ask only the
# placeholder server.
loads() {  # name, library, yes|no, command...
  local name=$1 lib=$2 want=$3
  shift 3
  local got=no
  LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -q "file=[^ ]*$lib" && got=yes
  if [ "$got" = "$want" ]; then echo "ok   $name"; else echo "FAIL $name: loads $lib: $got"; failures=$((failures + 1)); fi
}
loads help-no-sqlite libsqlite3 no "$game" --help
loads help-no-curl libcurl no "$game" --help
loads help-no-png libpng no "$game" --help
loads help-no-jpeg libjpeg no "$game" --help
loads help-no-bullet libBulletDynamics no "$game" --help
loads menu-sqlite libsqlite3 yes "$game" --headless --autoplay --levels 1 --data-dir "$tmp/loads"
loads menu-bullet libBulletDynamics yes "$game" --headless --autoplay --levels 1 --data-dir "$tmp/loads"
loads menu-no-curl libcurl no "$game" --headless --autoplay --levels 1 --data-dir "$tmp/loads"
# Refused before anything ran: no save folder was made.
[ ! -e "$tmp/never" ] || { echo "FAIL from-past-last: it ran and made its data folder"; failures=$((failures + 1)); }
[ -f "$tmp/data/settings.db.damaged" ] || { echo "FAIL damaged-settings: not moved aside"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "cli: all cases passed" || { echo "cli: $failures case(s) failed"; exit 1; }
