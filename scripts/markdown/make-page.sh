#!/usr/bin/env bash
# Builds the reply page into <output folder>: index.html, page.css, page.js
# (the page's own script bundled with the pinned Markdown engine,
# highlighter and sanitiser) and commonmark-examples.json for its tests.
#
# The first run installs the pinned npm packages (package-lock.json) into a
# cache folder; later runs reuse them, so a build works offline once the
# set-up has run. The built files are checked against page.sha256; after a
# deliberate change of the page or of a package, rebuild and write the new
# sums with:  (cd <output folder> && sha256sum index.html page.css page.js
# commonmark-examples.json) > scripts/markdown/page.sha256
#
# usage: scripts/markdown/make-page.sh <page source folder> <output folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source=$(cd "${1:?usage: make-page.sh <page source folder> <output folder>}" && pwd)
out=${2:?usage: make-page.sh <page source folder> <output folder>}
cache=${MORLANE_MARKDOWN_CACHE:-$root/.cache/markdown}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

if ! cmp -s "$here/package-lock.json" "$cache/npm/package-lock.json" \
    || [ ! -d "$cache/npm/node_modules/esbuild" ]; then
    command -v npm >/dev/null || { echo "make-page: npm is missing (it comes with Node.js)" >&2; exit 1; }
    mkdir -p "$cache/npm"
    cp "$here/package.json" "$here/package-lock.json" "$cache/npm/"
    (cd "$cache/npm" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
fi

rm -rf "$out.tmp"
(cd "$cache/npm" && node "$here/build-page.mjs" "$source" "$out.tmp")
if ! (cd "$out.tmp" && sha256sum --check --status "$here/page.sha256"); then
    echo "make-page: the built page does not match scripts/markdown/page.sha256:" >&2
    (cd "$out.tmp" && sha256sum --check "$here/page.sha256" >&2) || true
    exit 1
fi
rm -rf "$out"
mv "$out.tmp" "$out"
