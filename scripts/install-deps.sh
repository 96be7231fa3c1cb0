#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need; safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy clang libclang-rt-dev ca-certificates openssl curl file dpkg-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libbrotli-dev libicu-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth xdotool x11-utils dbus-x11 openbox python3
  nodejs npm chromium
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 icu-devtools googletest
  nsis
  # the product package and its checks (scripts/package.sh, scripts/test-package.sh)
  help2man lintian appstream desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from outside Debian's packages on this image; keep the one that is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
