#!/usr/bin/env bash
# Encodes the same ~10 MB of chat-like text with our tokenizer, the npm
# package `tiktoken` (WASM) and the npm package `js-tiktoken`, single thread,
# and prints each rate and ours relative to the others.
#
# usage: bench/tokenizer-side-by-side.sh [encoding] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh
encoding=${1:-cl100k_base}
megabytes=${2:-10}
build=build/bench
npm_dir=${MORLANE_TOKENIZER_CACHE:-$PWD/.cache/tokenizer}/npm

bench_build "$build" -- morlane_bench_TokenizerBench

if ! cmp -s scripts/tokenizer/package-lock.json "$npm_dir/package-lock.json" \
    || [ ! -d "$npm_dir/node_modules/js-tiktoken" ]; then
    mkdir -p "$npm_dir"
    cp scripts/tokenizer/package.json scripts/tokenizer/package-lock.json "$npm_dir/"
    (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
# ES modules find their packages beside the script.
cp bench/tokenizer-npm.mjs "$npm_dir/"

text="$build/tokenizer-bench.txt"
node "$npm_dir/tokenizer-npm.mjs" text "$text" "$megabytes"

ours=$("$build/bench/morlane_bench_TokenizerBench" --encode-file "$text" "$encoding")
theirs=$(node "$npm_dir/tokenizer-npm.mjs" encode "$text" "$encoding")
echo "$ours"
echo "$theirs"

rate() { sed -n 's/.*tokens, \([0-9.]*\) MB\/s.*/\1/p'; }
ours_rate=$(echo "$ours" | rate)
echo "$theirs" | while read -r line; do
    name=${line%%:*}
    awk -v a="$ours_rate" -v b="$(echo "$line" | rate)" -v n="$name" \
        'BEGIN { printf "ours / %s: %.2fx\n", n, a / b }'
done
