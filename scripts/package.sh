#!/usr/bin/env bash
# Makes the Debian package from a clean product build: the page and the host built from the
# product settings (KORVEL_PRODUCT_SETTINGS, default config/product.json) in their own folder
# (KORVEL_PRODUCT_BUILD, default build/product), never from a development build.
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
settings=$(realpath "${KORVEL_PRODUCT_SETTINGS:-config/product.json}")
build=$(realpath -m "${KORVEL_PRODUCT_BUILD:-build/product}")

rm -rf "$build"
mkdir -p "$build"
echo "== product page build ($settings)"
KORVEL_SETTINGS_FILE="$settings" node_modules/.bin/vite build --config ui/vite.config.ts \
  --outDir "$build/page" --emptyOutDir --logLevel warn
# -O2 as Debian's own packages; the package's program is stripped of the debug information.
echo "== product host build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_PRODUCT=ON \
  -DKORVEL_SETTINGS_FILE="$settings" -DKORVEL_PAGE_DIR="$build/page" >/dev/null
cmake --build "$build" -j "${KORVEL_BUILD_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/korvel_*.deb
