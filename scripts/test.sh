#!/usr/bin/env bash
# Builds and runs every test of the project: host (plain, ASan+UBSan, TSan), page, local service,
# end to end in Chromium and in the native program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh

# The first run prints no warning of the project's own making: npm's notices, Vite's "(!)".
no_warnings() { # log name, command...
  local log="$root/.local/test/$1.log"
  shift
  mkdir -p "$(dirname "$log")"
  "$@" 2>&1 | tee "$log"
  if grep -E '^npm (warn|WARN)|^\(!\)' "$log"; then
    echo "test.sh: the lines above are warnings (full output: $log)" >&2
    exit 1
  fi
}
no_warnings npm-ci npm ci --no-audit --no-fund

echo "== page build"
no_warnings page-build npm run build:ui

jobs=$(nproc)
host_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== host: release build, all tests (GUI tests under xvfb-run)"
host_build build/release
echo "== host: style and layer checks (clang-format, clang-tidy)"
lint_start=$SECONDS
bash scripts/lint-host.sh build/release
echo "host lint took $((SECONDS - lint_start)) s"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== host: AddressSanitizer + UndefinedBehaviorSanitizer"
host_build build/asan -DKORVEL_SANITIZE=address,undefined -DKORVEL_BUILD_SHELL=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE no_sanitizer

echo "== host: ThreadSanitizer"
host_build build/tsan -DKORVEL_SANITIZE=thread -DKORVEL_BUILD_SHELL=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -LE no_sanitizer

echo "== host: fuzz targets (clang, ASan + UBSan), one minute each over their seeds"
fuzz_start=$SECONDS
KORVEL_BUILD_JOBS="$jobs" bash scripts/fuzz.sh 60 build/fuzz
echo "fuzz stage took $((SECONDS - fuzz_start)) s"

echo "== page: type check, lint and unit tests"
npm run typecheck
lint_start=$SECONDS
npm run lint
echo "lint took $((SECONDS - lint_start)) s"
npm run test:ui

if [ -f service/package.json ] || grep -q '"test:service"' package.json; then
  echo "== local exchange service"
  npm run test:service
fi
if grep -q '"test:e2e"' package.json; then
  echo "== end to end"
  KORVEL_HOST_BUILD="$root/build/release" npm run test:e2e
fi
echo "== native app end to end (WebKitWebDriver under Xvfb)"
KORVEL_BUILD_JOBS="$jobs" bash e2e/native/run.sh
echo "== product package: configuration refusals, .deb, built-in roots, lintian, appstreamcli, desktop-file-validate"
package_start=$SECONDS
KORVEL_BUILD_JOBS="$jobs" bash scripts/test-package.sh
echo "product package stage took $((SECONDS - package_start)) s"
echo "== Windows: portable host cross-built, tests under wine"
KORVEL_BUILD_JOBS="$jobs" bash scripts/test-windows.sh
echo "all test stages passed"
