#!/usr/bin/env bash
# Streams the same 20,000-chunk chat reply over HTTPS on loopback to our
# client (OpenAI::chatsStream) and to the official `openai` npm package, and
# prints each one's chunk rate and peak memory, then the time to the first
# chunk through our client against a bare libcurl request of the same stream.
#
# usage: bench/streaming-side-by-side.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh
runs=${1:-3}
build=build/bench

bench_build "$build" -- morlane_bench_StreamingBench
bench="$build/bench/morlane_bench_StreamingBench"

# The pinned package from the committed lock file, installed beside the script.
if [ ! -d bench/node_modules/openai ] || ! cmp -s bench/package-lock.json bench/node_modules/.package-lock.json; then
    (cd bench && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

folder=$(mktemp -d)
"$bench" serve "$folder" >"$folder/port" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 100); do [ -s "$folder/port" ] && break; sleep 0.1; done
port=$(cat "$folder/port")

ours=$("$bench" stream "127.0.0.1:$port" "$folder/cert.pem" "$runs")
theirs=$(NODE_EXTRA_CA_CERTS="$folder/cert.pem" node bench/streaming-npm.mjs "https://127.0.0.1:$port/v1" "$runs")
echo "$ours"
echo "$theirs"
field() { sed -n "s|.* \([0-9.]*\) $1.*|\1|p"; }
awk -v a="$(echo "$ours" | field chunks/s)" -v b="$(echo "$theirs" | field chunks/s)" \
    -v m="$(echo "$ours" | sed -n 's/.*peak RSS \([0-9.]*\) MB.*/\1/p')" \
    -v n="$(echo "$theirs" | sed -n 's/.*peak RSS \([0-9.]*\) MB.*/\1/p')" \
    'BEGIN { printf "chunk rate ours / npm: %.2fx; peak memory ours / npm: %.2f\n", a / b, m / n }'

"$bench" --benchmark_filter=FirstChunk
