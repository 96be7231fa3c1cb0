#!/usr/bin/env bash
# Runs the native end-to-end flows: the Korvel program under Xvfb, driven by WebKitWebDriver.
# Builds the program in build/native-e2e (or KORVEL_NATIVE_BUILD) with a page built per run.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec xvfb-run -a -s "-screen 0 1600x1200x24" node --import tsx --test --test-concurrency=1 e2e/native/*.native.ts
