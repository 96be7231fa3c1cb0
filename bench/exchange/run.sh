#!/usr/bin/env bash
# Drives the built page against the local service (through the bridge server, in Chromium) and
# prints the exchange and orders figures, then the page's size.
# KORVEL_HOST_BUILD names a host build with host/tools/bridge_server (default build/e2e).
set -euo pipefail
cd "$(dirname "$0")/../.."
export KORVEL_HOST_BUILD="${KORVEL_HOST_BUILD:-$PWD/build/e2e}"
if [ ! -x "$KORVEL_HOST_BUILD/host/tools/bridge_server" ]; then
  cmake -S . -B "$KORVEL_HOST_BUILD" -G Ninja -DKORVEL_BUILD_SHELL=OFF >/dev/null
  cmake --build "$KORVEL_HOST_BUILD" --target bridge_server -j 2
fi
node --import tsx bench/exchange/bench.ts
npm run --silent build:ui >/dev/null 2>&1 || npm run build:ui
node scripts/ui-size.mjs ui/dist
