#!/usr/bin/env bash
# Checks that the ids recorded in tests/data/tokenizer are still what the npm
# package `tiktoken` gives for the corpus today. With the C++ corpus test
# (ours = recorded) this makes ours = the independent tokenizer.
#
# Uses the npm packages that the build installed; never installs any itself,
# so it reaches no network. Exits 77 (skipped) when they are not there.
#
# usage: scripts/tokenizer/check-golden.sh <scratch folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
scratch=${1:?usage: check-golden.sh <scratch folder>}
npm_dir=${MORLANE_TOKENIZER_CACHE:-$root/.cache/tokenizer}/npm

if [ ! -d "$npm_dir/node_modules/tiktoken" ] || ! command -v node >/dev/null; then
    echo "check-golden: npm tiktoken is not installed in $npm_dir; skipped"
    exit 77
fi
# ES modules find their packages beside the script.
cp "$here/make-golden.mjs" "$npm_dir/make-golden.mjs"
rm -rf "$scratch"
node "$npm_dir/make-golden.mjs" "$scratch"
status=0
for file in corpus-texts.tsv corpus-ids.tsv separator-ids.tsv; do
    if ! cmp -s "$scratch/$file" "$root/tests/data/tokenizer/$file"; then
        echo "check-golden: $file differs from npm tiktoken's output in $scratch/$file"
        status=1
    fi
done
[ $status -eq 0 ] && echo "check-golden: recorded ids match npm tiktoken"
exit $status
