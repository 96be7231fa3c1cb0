#!/usr/bin/env bash
# Style checks of the host C++: clang-format over host/ and bench/, clang-tidy over the host's
# sources (compile commands of a configured build). Any finding fails.
# Usage: scripts/lint-host.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
jobs=${KORVEL_LINT_JOBS:-$(nproc)}

mapfile -t cpp_files < <(git ls-files 'host/*.cpp' 'host/*.h' 'bench/*.cpp' 'bench/*.h')
echo "clang-format: ${#cpp_files[@]} files"
clang-format --dry-run --Werror "${cpp_files[@]}"

bash scripts/check-host-layers.sh

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint-host: $build/compile_commands.json is missing; configure the build first" >&2
  exit 1
fi
# Product sources only: tests, fixtures and generated files are left to the compiler's warnings.
mapfile -t tidy_files < <(git ls-files 'host/*.cpp' | grep -v -e '_test\.cpp$' -e '^host/tests/')
echo "clang-tidy: ${#tidy_files[@]} files"
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -n "$runner" ]; then
  # run-clang-tidy takes file name patterns; anchor each one.
  patterns=()
  for f in "${tidy_files[@]}"; do patterns+=("$PWD/${f//./\\.}\$"); done
  # .clang-tidy makes every warning an error; run-clang-tidy fails when any file has one.
  "$runner" -quiet -p "$build" -j "$jobs" "${patterns[@]}"
else
  clang-tidy --quiet -p "$build" --warnings-as-errors='*' "${tidy_files[@]}"
fi
echo "lint-host: clean"
