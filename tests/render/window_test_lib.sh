# What the window tests share; sourced after `set -euo pipefail` with $game set.
# needs TEST TOOL...   skip (exit 77) unless every tool is installed
# tmp                  a temporary folder, removed on exit
# in_window ARGS...    the game in a virtual 1280x720 display ($screen for another size), on
#                      $tmp/data, its promotion displays pointed at a closed port so that no
#                      test reaches the network
needs() {
  local test=$1 tool
  shift
  for tool; do
    command -v "$tool" >/dev/null || { echo "$test skipped: $tool is missing (scripts/setup installs it)"; exit 77; }
  done
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
in_window() {
  xvfb-run -a -s "-screen 0 ${screen:-1280x720}x24" "$game" --data-dir "$tmp/data" --promo-server http://127.0.0.1:9/ "$@"
}
