#!/usr/bin/env bash
# Encodes the same ~10 MB of text with our tokenizer, the npm package
# `tiktoken` (WASM) and the npm package `js-tiktoken`, single thread, and
# prints each rate and ours relative to the others; once for each kind of
# text (chat-like mixed text, ASCII prose, code, Chinese, Japanese, Korean and
# random UTF-8), then a table of ours relative to `tiktoken` per kind.
#
# usage: bench/tokenizer-side-by-side.sh [encoding] [megabytes] [kind...]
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

rate() { sed -n 's/.*tokens, \([0-9.]*\) MB\/s.*/\1/p'; }

shift $(($# < 2 ? $# : 2))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(mixed prose code chinese japanese korean random)
bench_load before
summary=()
for kind in "${kinds[@]}"; do
    text="$build/tokenizer-bench-$kind.txt"
    node "$npm_dir/tokenizer-npm.mjs" text "$text" "$megabytes" "$kind"

    ours=$("$build/bench/morlane_bench_TokenizerBench" --encode-file "$text" "$encoding")
    theirs=$(node "$npm_dir/tokenizer-npm.mjs" encode "$text" "$encoding")
    echo "== $kind"
    echo "$ours"
    echo "$theirs"
    ours_rate=$(echo "$ours" | rate)
    while read -r line; do
        name=${line%%:*}
        ratio=$(awk -v a="$ours_rate" -v b="$(echo "$line" | rate)" 'BEGIN { printf "%.2f", a / b }')
        echo "ours / $name: ${ratio}x"
        case $name in "npm tiktoken"*) summary+=("$(printf '%-9s %8s MB/s  %6.2fx' "$kind" "$ours_rate" "$ratio")") ;; esac
    done <<<"$theirs"
done
bench_load after
echo "== ours / npm tiktoken ($encoding)"
printf '%s\n' "${summary[@]}"
