#!/usr/bin/env bash
# Runs the end-to-end tests. Without KORVEL_HOST_BUILD it builds the bridge server in build/e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${KORVEL_HOST_BUILD:-}" ]; then
  export KORVEL_HOST_BUILD="$PWD/build/e2e"
  cmake -S . -B build/e2e -G Ninja -DKORVEL_BUILD_SHELL=OFF >/dev/null
  cmake --build build/e2e --target bridge_server -j 2
fi
rm -rf e2e/output/screenshots
exec node --import tsx --test --test-concurrency=1 e2e/*.e2e.ts
