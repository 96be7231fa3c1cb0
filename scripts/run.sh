#!/usr/bin/env bash
# Builds the page and the host, starts the local exchange service in the background and runs
# Korvel against it. Safe to run again: a service already answering is reused.
# This is a development build (it trusts the local service's CA) and is never packaged: see
# scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty); run it inside a desktop session" >&2
  exit 1
fi

bash scripts/install-deps.sh
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

echo "== page build"
npm run build:ui

logs="$root/.local/run"
source scripts/run-service.sh
trap stop_local_service EXIT
start_local_service

# The development settings: the shared file plus the local service's CA as the extra root.
dev_settings="$root/build/run/service.json"
mkdir -p "$(dirname "$dev_settings")"
node -e 'const fs = require("fs"); const [from, ca, to] = process.argv.slice(1);
  const text = JSON.stringify({ ...JSON.parse(fs.readFileSync(from, "utf8")), extraCaFile: ca }, null, 2) + "\n";
  if (!fs.existsSync(to) || fs.readFileSync(to, "utf8") !== text) fs.writeFileSync(to, text);' \
  "$root/config/service.json" "$service_ca" "$dev_settings"

echo "== host build (build/run, extra trusted CA: $service_ca)"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SETTINGS_FILE="$dev_settings" >/dev/null
cmake --build build/run -j "$(nproc)" --target korvel

echo "== Korvel (close the window to stop it)"
build/run/host/shell/korvel "$@"
