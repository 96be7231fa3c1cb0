#!/usr/bin/env bash
# The program's options answer without a display and without a window: exit status, which
# stream, what is said. Usage: command_line_test.sh <korvel binary>
set -uo pipefail
korvel=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0

# args | expected status | stdout pattern (empty: stdout must be empty) | stderr pattern (empty: none)
cases=(
  "--version|0|^korvel [0-9]+\.[0-9]+\.[0-9]+$|"
  "--help|0|KORVEL_HARDWARE_ACCELERATION=1|"
  "-h|0|--version|"
  "--no-such-option|2||未知选项 --no-such-option"
  "--automation|2||未知选项 --automation"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args status stdout_pattern stderr_pattern <<<"$case"
  # No display at all: the options must not need one.
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$korvel" $args >"$out/stdout" 2>"$out/stderr"
  got=$?
  fail() { echo "FAIL korvel $args: $1"; failures=$((failures + 1)); }
  [ "$got" = "$status" ] || fail "exit status $got, expected $status"
  if [ -n "$stdout_pattern" ]; then
    grep -Eq -- "$stdout_pattern" "$out/stdout" || fail "standard output lacks /$stdout_pattern/: $(cat "$out/stdout")"
  else
    [ ! -s "$out/stdout" ] || fail "standard output should be empty: $(cat "$out/stdout")"
  fi
  if [ -n "$stderr_pattern" ]; then
    grep -q -- "$stderr_pattern" "$out/stderr" || fail "standard error lacks '$stderr_pattern': $(cat "$out/stderr")"
  else
    [ ! -s "$out/stderr" ] || fail "standard error should be empty: $(cat "$out/stderr")"
  fi
done
[ "$failures" = 0 ] && echo "command line: all cases pass"
exit $((failures > 0))
