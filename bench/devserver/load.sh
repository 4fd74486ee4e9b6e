#!/usr/bin/env bash
# Load run of the devserver: starts it on a free loopback port with a fresh data folder,
# publishes one record with its files, then runs wrk with mixed requests (load.lua).
# Usage: bench/devserver/load.sh [DEVSERVER_BINARY] [CONNECTIONS] [SECONDS] [DEVSERVER OPTIONS...]
# Needs wrk and curl (Debian packages). Prints wrk's summary with p50/p99, requests and errors.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
binary=${1:-$here/../../build/apps/trelk-devserver/trelk-devserver}
connections=${2:-32}
seconds=${3:-60}
shift $(( $# < 3 ? $# : 3 ))
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

token=load-token-5d1e
"$binary" --port 0 --data "$work/data" --token "$token" "$@" >"$work/address" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/address" && break; sleep 0.05; done
origin=$(sed -n 's/^listening on //p' "$work/address")

printf '\xff\xd8\xff\xe0photo%.0s' $(seq 2000) >"$work/photo.jpg"
printf '\xff\xd8\xff\xdbcontext' >"$work/context.jpg"
record='{"id":"","title":"load","screenShotPath":"/cache/photo.jpg","sprayContextPath":"/cache/context.jpg","sprayPath":""}'
answer=$(curl -sS -H "Authorization: Bearer $token" -F "spray=$record;type=application/json" \
  -F "screenShot=@$work/photo.jpg" -F "sprayContext=@$work/context.jpg" "$origin/v1/posts/spray/")
id=$(printf '%s' "$answer" | sed -n 's/.*"sprayId":"\([^"]*\)".*/\1/p')
file=$(curl -sS -H "Authorization: Bearer $token" "$origin/v1/posts/spray/$id/" |
  sed -n 's/.*"screenShotPath":{"url":"[^"]*\(\/files\/[^"]*\)".*/\1/p')
echo "record $id, file $file, $connections connections for ${seconds}s"
TRELK_LOAD_TOKEN=$token TRELK_LOAD_ID=$id TRELK_LOAD_FILE=$file \
  wrk -t4 -c"$connections" -d"${seconds}s" --latency -s "$here/load.lua" "$origin"
