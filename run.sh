#!/usr/bin/env bash
# Installs what is missing, builds an optimised release and starts Morlane.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/app/morlane" ]; then
  exec "$build/app/morlane" "$@"
fi
echo "Built the Morlane core libraries in $build."
echo "The desktop application is not assembled yet: there is no window to start."
