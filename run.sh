#!/usr/bin/env bash
# Installs what is missing, builds an optimised release and starts Morlane.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

exec "$build/app/morlane" "$@"
