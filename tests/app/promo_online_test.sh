#!/usr/bin/env bash
# Starts the local promotion server on a free loopback port and plays the main menu against it.
set -u
game=$1 server=$2 samples=$3 script=$4
out=$(mktemp)
"$server" --port 0 --dir "$samples" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*' "$out" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the promotion server did not start"; cat "$out"; exit 1; }
"$game" --headless --promo-server "$url/" --script "$script"
