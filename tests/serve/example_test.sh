#!/usr/bin/env bash
# The Python example against a real server on a free loopback port: it must release the
# probe, turn Sun pointing on, deploy the wings all the way (SOLP panel_status 2, read by name)
# and print temperatures.
set -euo pipefail
exe=$1 root=$2 python=$3 example=$4
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$exe" serve Vantor/Mission --root "$root" --port 0 --saves "$work/saves" > "$work/out" &
pid=$!
for _ in $(seq 100); do
  grep -q 'http://' "$work/out" && break
  sleep 0.1
done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/out" | head -1 | cut -d: -f2)
[ -n "$port" ] || { echo "no URL printed"; cat "$work/out"; exit 1; }
timeout 60 "$python" "$example" "ws://127.0.0.1:$port/ws" --states 400 | tee "$work/log"
grep -q 'wings deploying' "$work/log"
tail -1 "$work/log" | grep -Eq 'TPS +[0-9.]+ K  wings deployed 100 %  Sun pointing 1$'
