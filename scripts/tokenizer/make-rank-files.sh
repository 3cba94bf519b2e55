#!/usr/bin/env bash
# Puts the published rank files of the tokenizer into <output folder>.
#
# The first run installs the pinned npm packages (package-lock.json) into a
# cache folder and converts their tables; later runs only copy the cached
# files, so a build works offline once the set-up has run. Every file is
# checked against ranks.sha256 before it is used.
#
# usage: scripts/tokenizer/make-rank-files.sh <output folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: make-rank-files.sh <output folder>}
cache=${MORLANE_TOKENIZER_CACHE:-$root/.cache/tokenizer}

verified() {  # folder
    [ -d "$1" ] && (cd "$1" && sha256sum --check --status "$here/ranks.sha256") 2>/dev/null
}

verified "$out" && exit 0

# Several build folders may build at once; one of them converts, the others
# wait and copy.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

if ! verified "$cache/ranks"; then
    # npm ci only when the lock changed since the last install.
    mkdir -p "$cache/npm"
    if ! cmp -s "$here/package-lock.json" "$cache/npm/package-lock.json" \
        || [ ! -d "$cache/npm/node_modules/tiktoken" ]; then
        command -v npm >/dev/null || { echo "make-rank-files: npm is missing (it comes with Node.js)" >&2; exit 1; }
        cp "$here/package.json" "$here/package-lock.json" "$cache/npm/"
        (cd "$cache/npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
    fi
    rm -rf "$cache/ranks.tmp"
    # ES modules resolve packages beside the script, so it runs from the cache.
    cp "$here/convert-ranks.mjs" "$cache/npm/"
    node "$cache/npm/convert-ranks.mjs" "$cache/ranks.tmp"
    verified "$cache/ranks.tmp" || { echo "make-rank-files: converted files do not match ranks.sha256" >&2; exit 1; }
    rm -rf "$cache/ranks"
    mv "$cache/ranks.tmp" "$cache/ranks"
fi

mkdir -p "$out"
cp "$cache"/ranks/*.tiktoken "$out/"
verified "$out"
