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
# A page of the browser build may read an answer, a missing file's and a redirect's included,
# only if it carries this header.
port=${url##*:}
for path in /Int_Plim_Google.xml /no-such-feed.xml "/_redirect?to=http://127.0.0.1:9/" "/Int_Plim_Google.xml?status=503"; do
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:1\r\n\r\n' "$path" >&3
  head=$(sed '/^\r$/q' <&3)
  exec 3<&-
  grep -qi '^Access-Control-Allow-Origin: \*' <<<"$head" || { echo "no CORS header on $path:"; echo "$head"; exit 1; }
done
"$game" --headless --promo-server "$url/" --script "$script"
