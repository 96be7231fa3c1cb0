#!/usr/bin/env bash
# Large answers in the page (Chromium at 420 x 820): scraping and first render beside the goal.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node --import tsx bench/page/bench.ts
