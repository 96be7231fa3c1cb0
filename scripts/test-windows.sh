#!/usr/bin/env bash
# Cross-builds the host for 64-bit Windows (the portable host, and korvel.exe with its WebView2
# backend) and runs the tests under wine. Dependencies come from scripts/windows-deps.sh
# (cached after the first run).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
jobs=${KORVEL_BUILD_JOBS:-$(nproc)}
build=${KORVEL_WINDOWS_BUILD:-build/windows}

deps=$(bash scripts/windows-deps.sh | tail -n1)

# A wine prefix of its own, kept beside the dependency cache: making one takes a while.
export WINEPREFIX=${KORVEL_WINEPREFIX:-${KORVEL_WIN_DEPS_CACHE:-$HOME/.cache/korvel/windows-deps}/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop entries made from the installer's shortcut, no
# window system (the end-to-end run below brings its own).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# One server for the whole run instead of one per test program; it may be running already.
wineserver -p 2>/dev/null || true
wineboot --init >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# The page's assets are packed by a tool that runs here, so it is built for this machine.
tools="$build-tools"
mkdir -p "$tools"
generator="$tools/korvel_generate_assets"
if [ ! -x "$generator" ] || [ host/shell/assets/generate_assets.cpp -nt "$generator" ]; then
  # shellcheck disable=SC2046
  c++ -std=c++20 -O2 -Ihost host/shell/assets/generate_assets.cpp -o "$generator" \
    $(pkg-config --cflags --libs libbrotlienc libbrotlidec)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DKORVEL_WIN_DEPS="$deps" \
  -DKORVEL_ASSET_GENERATOR="$PWD/$generator" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The program under wine against the stand-in web engine and the local service, and the
# installer's round trip; wine draws its windows on Xvfb.
units_done=$(date +%s)
[ -x node_modules/.bin/tsx ] || npm ci --no-audit --no-fund
KORVEL_WIN_DEPS="$deps" KORVEL_WINDOWS_BUILD="$build" KORVEL_BUILD_JOBS="$jobs" \
  KORVEL_ASSET_GENERATOR="$PWD/$generator" \
  xvfb-run -a -s "-screen 0 1280x1024x24" node --import tsx --test --test-concurrency=1 e2e/windows/*.windows.ts
echo "== windows end to end: $(($(date +%s) - units_done)) s"

elapsed=$(($(date +%s) - started))
echo "== windows stage: $((elapsed / 60)) min $((elapsed % 60)) s"
