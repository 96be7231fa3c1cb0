#!/usr/bin/env bash
# Benchmark of the host commands (prints figures; not part of the test command).
# Builds the bench program in build/bench and runs it against a loopback HTTPS server.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_SHELL=OFF -DKORVEL_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target command_bench
./build/bench/host/tools/command_bench
