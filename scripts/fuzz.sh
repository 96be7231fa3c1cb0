#!/usr/bin/env bash
# Builds the three libFuzzer targets (clang, ASan + UBSan, coverage for every object) and runs
# each over its committed seeds for a while. Fails when a target does not build or finds a crash.
#   bash scripts/fuzz.sh [seconds per target, default 60] [build dir, default build/fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${2:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_SHELL=OFF \
  -DKORVEL_URL_FUZZ=ON -DKORVEL_COOKIE_FUZZ=ON -DKORVEL_RULES_FUZZ=ON \
  -DKORVEL_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$dir" -j "${KORVEL_BUILD_JOBS:-$(nproc)}" --target url_fuzz cookie_fuzz request_rules_fuzz

run() { # target, folder under host/tests
  local target=$1 tests=host/tests/$2
  local corpus=$dir/corpus-$target
  mkdir -p "$corpus" "$dir/artifacts"
  # New inputs go to the scratch corpus (first folder); the committed seeds stay as they are.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/$tests/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$target-" "$corpus" "$tests/fuzz_seeds" >"$dir/$target.log" 2>&1 || {
    tail -n 40 "$dir/$target.log"
    echo "$target failed: see $dir/$target.log and $dir/artifacts" >&2
    return 1
  }
  echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$target.log" | grep -o '[0-9]*$') executions in ${seconds} s"
}
run url_fuzz url_conformance
run cookie_fuzz cookie_conformance
run request_rules_fuzz request_rules_fuzz
