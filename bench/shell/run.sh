#!/usr/bin/env bash
# Builds the benchmark programs against the page build and prints the shell's figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f ui/dist/index.html ] || npm run build:ui
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target korvel_bench bare_window
xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/shell/bench.py \
  build/bench/bench/shell/korvel_bench build/bench/bench/shell/bare_window "$PWD/ui/dist"
