#!/usr/bin/env bash
# Soak run of the native program under Xvfb with a window manager (so the window can be
# minimised): bash bench/soak/run.sh [minutes, default 60] [interval minutes].
# Builds the program in build/soak (or KORVEL_NATIVE_BUILD) with a page built for the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
export KORVEL_NATIVE_BUILD="${KORVEL_NATIVE_BUILD:-$PWD/build/soak}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'openbox >/dev/null 2>&1 & wm=$!
  node --import tsx bench/soak/soak.ts "$@"; rc=$?; kill "$wm"; exit $rc' soak "$@"
