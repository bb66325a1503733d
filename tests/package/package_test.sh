#!/usr/bin/env bash
# The Debian package as a player gets it: built from this build's install rules, unpacked into a
# scratch root (nothing is installed on this machine), its contents and dependencies checked, and
# the unpacked program playing level 1 headless on its own scenes and plans, with progress kept
# in the XDG data folder of a scratch home.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR PNG_PROBE
set -euo pipefail
src=$1 build=$2 probe=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
debs=("$tmp"/out/wheatroad_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack wrote no wheatroad_*.deb"; cat "$tmp/cpack.log"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in fonts-dejavu-core libgl1 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libbullet3.24 libsqlite3-0 libcurl4 libpng16-16 libjpeg62-turbo; do
  [[ ", $depends," == *", $need"[\ ,]* ]] || bad "Depends does not list $need"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || bad "the package is not in the games section"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
game=$root/usr/bin/wheatroad
share=$root/usr/share/wheatroad
for f in usr/bin/wheatroad usr/share/wheatroad/scenes/GamePlay.json usr/share/wheatroad/scenes/shared.json \
  usr/share/wheatroad/scenarios/autoplay/level1.plan usr/share/applications/wheatroad.desktop \
  usr/share/icons/hicolor/256x256/apps/wheatroad.png usr/share/man/man6/wheatroad.6.gz usr/lib/wheatroad/wheatroad-window.so \
  usr/lib/wheatroad/wheatroad-physics.so; do
  [ -s "$root/$f" ] || bad "the package has no /$f"
done
[ -x "$game" ] || { echo "FAIL: /usr/bin/wheatroad is not executable"; exit 1; }
# The window's libraries belong to its module alone: a headless run never loads them.
needed=$(readelf -d "$game" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
grep -qiE 'SDL|libGL|mixer' <<<"$needed" && bad "the program itself links window libraries: $needed"
readelf -d "$root/usr/lib/wheatroad/wheatroad-window.so" | grep -q 'NEEDED.*libSDL2-2' || bad "the window module does not link SDL"
# Bullet likewise belongs to the physics module, opened with the first level.
grep -qi 'Bullet' <<<"$needed" && bad "the program itself links Bullet: $needed"
readelf -d "$root/usr/lib/wheatroad/wheatroad-physics.so" | grep -q 'NEEDED.*libBulletDynamics' ||
  bad "the physics module does not link Bullet"
# The program finds its files from where it is, not from where it was built.
grep -qF "$src" "$game" && bad "the program carries the source folder's path $src"
# Every scene and plan of the game, and nothing of the build tree; the fonts come from Debian.
for dir in scenes scenarios/autoplay; do
  want=$(ls "$src/$dir" | grep -E '\.(json|plan)$' | sort)
  got=$(ls "$share/$dir" | sort)
  [ "$want" = "$got" ] || bad "/usr/share/wheatroad/$dir differs from the source's $dir"
done
listing=$(dpkg-deb -c "$deb")
grep -qiE '\.(ttf|otf)$' <<<"$listing" && bad "the package carries its own fonts"
awk '{print $2}' <<<"$listing" | grep -qv '^root/root$' && bad "files not owned by root"

version=$("$game" --version)
[ "$version" = "wheatroad $(dpkg-deb -f "$deb" Version)" ] || bad "the program says '$version', the package $(dpkg-deb -f "$deb" Version)"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/wheatroad.desktop" || bad "the menu entry does not validate"
else
  echo "menu entry not validated: desktop-file-validate is missing (scripts/setup installs it)"
fi
grep -qx 'Exec=wheatroad' "$root/usr/share/applications/wheatroad.desktop" || bad "the menu entry does not start wheatroad"
grep -qx 'Icon=wheatroad' "$root/usr/share/applications/wheatroad.desktop" || bad "the menu entry names another icon"
read -r _ w h _ _ _ _ _ spread < <("$probe" stats "$root/usr/share/icons/hicolor/256x256/apps/wheatroad.png")
[ "$w" = 256 ] && [ "$h" = 256 ] || bad "the icon is ${w}x${h}, not 256x256"
[ "$spread" -ge 40 ] || bad "the icon looks blank (brightness spread $spread)"
man=$(zcat "$root/usr/share/man/man6/wheatroad.6.gz")
grep -q '^\.TH WHEATROAD "6"' <<<"$man" || bad "the manual page has no section-6 title"
grep -q 'autoplay' <<<"$man" || bad "the manual page does not carry the options of --help"

# Played as from the menu: no --data-dir, a scratch home, run from another folder, promotion
# displays on a closed port so that nothing reaches the network.
home=$tmp/home
mkdir -p "$home"
run() { (cd / && env -i HOME="$home" PATH=/usr/bin:/bin timeout 60 "$game" --promo-server http://127.0.0.1:9/ "$@"); }
run --headless --autoplay --levels 1 >"$tmp/play.log" 2>&1 || bad "the unpacked game did not play level 1 (exit $?)"
grep '^level 1:' "$tmp/play.log" || true
grep -q '^level 1: completed' "$tmp/play.log" || { bad "level 1 was not completed"; tail -5 "$tmp/play.log"; }
store=$home/.local/share/wheatroad/settings.db
[ -s "$store" ] || bad "no progress in \$HOME/.local/share/wheatroad"
echo 'expect store levelUnlock 2' >"$tmp/after.scenario"
run --headless --script "$tmp/after.scenario" --data-dir "$home/.local/share/wheatroad" >"$tmp/after.log" 2>&1 ||
  { bad "the stored progress does not have level 2 open"; tail -2 "$tmp/after.log"; }
# With XDG_DATA_HOME set, progress goes there instead.
(cd / && env -i HOME="$home" XDG_DATA_HOME="$tmp/xdg" PATH=/usr/bin:/bin timeout 60 "$game" --headless \
  --frames 5 --promo-server http://127.0.0.1:9/ >/dev/null 2>&1) || bad "the game did not run with XDG_DATA_HOME set"
[ -s "$tmp/xdg/wheatroad/settings.db" ] || bad "\$XDG_DATA_HOME/wheatroad holds no settings"

# Started as the menu entry starts it (its Exec line, found on PATH), in a virtual display: the
# window opens and draws the front end with Debian's fonts.
if command -v xvfb-run >/dev/null; then
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/wheatroad.desktop")
  (cd / && env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" \
    $exec_line --frames 240 --promo-server http://127.0.0.1:9/ --screenshot "$tmp/menu.png" >"$tmp/window.log" 2>&1) ||
    { bad "the menu entry's command did not run in a window"; tail -3 "$tmp/window.log"; }
  grep -q '^window:' "$tmp/window.log" || bad "the menu entry's command opened no window"
  read -r _ w h _ _ _ _ _ spread < <("$probe" stats "$tmp/menu.png" 2>/dev/null || echo "size 0 0 mean 0 0 0 spread 0")
  echo "from the menu entry: ${w}x${h} window, brightness spread $spread"
  [ "$w" = 1280 ] && [ "$spread" -ge 40 ] || bad "the window from the menu entry drew nothing"
else
  echo "the window not tried: xvfb-run is missing (scripts/setup installs it)"
fi

# The source tree lies beside the build; to show that the program read the scratch root's
# scenes and plans and not those, break them there and see the errors name the scratch root.
printf '{' >"$share/scenes/Launch.json"
run --headless --frames 1 >"$tmp/broken.log" 2>&1 && bad "a broken Launch.json in the scratch root went unnoticed"
grep -qF "$share/scenes/Launch.json" "$tmp/broken.log" || { bad "the scenes were not read from the scratch root"; cat "$tmp/broken.log"; }
cp "$src/scenes/Launch.json" "$share/scenes/Launch.json"
sed -i '1i teleport Tractor 0 0 0' "$share/scenarios/autoplay/frontend.plan"
run --headless --autoplay --levels 1 >"$tmp/broken.log" 2>&1 && bad "a plan with a verb no player has went unnoticed"
grep -qF "$share/scenarios/autoplay/frontend.plan:1:" "$tmp/broken.log" ||
  { bad "the autoplay plans were not read from the scratch root"; tail -3 "$tmp/broken.log"; }

[ $fail = 0 ] && echo "package test passed"
exit $fail
