#!/usr/bin/env bash
# Puts the UI kit's symbol pictures into <output folder>, each named after
# its system name (symbols.txt), with the icon set's LICENSE beside them.
#
# The first run installs the pinned npm package (package-lock.json, checked
# by npm against its integrity hash) into a cache folder; later runs copy
# from there, so a build works offline once the set-up has run.
#
# usage: scripts/ui-kit/make-symbols.sh <symbols.txt> <output folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
list=${1:?usage: make-symbols.sh <symbols.txt> <output folder>}
out=${2:?usage: make-symbols.sh <symbols.txt> <output folder>}
cache=${MORLANE_UI_KIT_CACHE:-$root/.cache/ui-kit}
icons=$cache/npm/node_modules/bootstrap-icons

# Several build folders may build at once; one of them installs.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

if ! cmp -s "$here/package-lock.json" "$cache/npm/package-lock.json" || [ ! -d "$icons/icons" ]; then
    command -v npm >/dev/null || { echo "make-symbols: npm is missing (it comes with Node.js)" >&2; exit 1; }
    rm -rf "$cache/npm"
    mkdir -p "$cache/npm"
    cp "$here/package.json" "$here/package-lock.json" "$cache/npm/"
    (cd "$cache/npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
fi

mkdir -p "$out"
while read -r name file _; do
    case "$name" in ''|'#'*) continue ;; esac
    source_file="$icons/icons/$file.svg"
    [ -f "$source_file" ] || { echo "make-symbols: the icon set has no $file.svg (for $name)" >&2; exit 1; }
    cp "$source_file" "$out/$name.svg"
done <"$list"
cp "$icons/LICENSE" "$out/LICENSE"
