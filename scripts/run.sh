#!/usr/bin/env bash
# Builds the page and the host, starts the local exchange service in the background and runs
# Korvel against it. Safe to run again: a service already answering is reused.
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

service_dir="${XDG_DATA_HOME:-$HOME/.local/share}/korvel-local-service"
ca="$service_dir/ca.pem"
origin="https://exchange.localhost:8443"
logs="$root/.local/run"
mkdir -p "$logs"

service_up() { [ -f "$ca" ] && curl -s -o /dev/null --max-time 2 --cacert "$ca" "$origin/"; }

service_pid=""
stop_service() { if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi; }
trap stop_service EXIT

if service_up; then
  echo "== local exchange service already running at $origin"
else
  echo "== starting the local exchange service (log: $logs/service.log)"
  # Its own process group, so stopping it also stops the node process under npm.
  setsid npm run service >"$logs/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 120); do
    service_up && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "run.sh: the local exchange service stopped; see $logs/service.log" >&2
      exit 1
    fi
    sleep 0.5
  done
  service_up || { echo "run.sh: the local exchange service did not answer at $origin" >&2; exit 1; }
  stop_service() { kill -- "-$service_pid" 2>/dev/null || true; }
  grep -m1 -i "password" "$logs/service.log" || true
fi

echo "== host build (extra trusted CA: $ca)"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_EXTRA_CA_FILE="$ca" >/dev/null
cmake --build build/run -j "$(nproc)" --target korvel

echo "== Korvel"
build/run/host/shell/korvel "$@"
