# What the browser test and the browser benchmark share; sourced after `set -euo pipefail`.
# serve DIR          DIR on 127.0.0.1 at a free port: $url is its address
# start_chromium     headless Chromium with its own profile ($profile) and software WebGL 2
# Both are stopped, and their folders removed, when the script exits.
here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
tmp=$(mktemp -d)
server_pid= chromium_pid=
stop_all() {
  local pid
  for pid in $chromium_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $chromium_pid $server_pid; do
    # A stopped process gives up its files before the profile is removed.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp" 2>/dev/null || { sleep 1; rm -rf "$tmp" 2>/dev/null || true; }
}
trap stop_all EXIT
trap 'exit 130' INT TERM

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

serve() {
  local port
  port=$(free_port)
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$1" >"$tmp/server.log" 2>&1 &
  server_pid=$!
  url=http://127.0.0.1:$port/
  for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('$url', timeout=1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the page server did not start:"; cat "$tmp/server.log"; exit 1
}

# As root Chromium runs only without its sandbox; SwiftShader stands in for a GPU.
start_chromium() {
  profile=$tmp/profile
  mkdir -p "$profile"
  chromium --headless=new --no-sandbox --enable-unsafe-swiftshader --use-angle=swiftshader --ignore-gpu-blocklist \
    --no-first-run --no-default-browser-check --disable-background-timer-throttling \
    --disable-renderer-backgrounding --remote-debugging-port=0 --user-data-dir="$profile" about:blank \
    >"$tmp/chromium.log" 2>&1 &
  chromium_pid=$!
}

# Node 20 has WebSocket behind a flag; later versions have it on by default.
node_ws() {
  if node -e 'process.exit(typeof WebSocket === "undefined" ? 1 : 0)'; then node "$@"; else node --experimental-websocket "$@"; fi
}
