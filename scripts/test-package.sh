#!/usr/bin/env bash
# The product package as a distribution expects it, and what it must never carry: the product
# configuration refuses development settings; the .deb (scripts/package.sh, or KORVEL_PACKAGE_DEB)
# embeds exactly Mozilla's root list, its program answers --help/--version without a display
# and knows no --automation; lintian, appstreamcli and desktop-file-validate find nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A settings file: the product settings with one key changed (node expression over `s`).
settings() { # name, expression
  node -e 'const fs = require("fs"); const [from, to, change] = process.argv.slice(1);
    const s = JSON.parse(fs.readFileSync(from, "utf8")); new Function("s", change)(s);
    fs.writeFileSync(to, JSON.stringify(s));' "$root/config/product.json" "$work/$1.json" "$2"
  echo "$work/$1.json"
}
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/dev-ca.key" \
  -out "$work/dev-ca.pem" -days 2 -subj "/CN=Development CA" 2>/dev/null

echo "-- the product configuration refuses development settings"
# settings change | extra cmake argument | the refusal's words
cases=(
  "s.extraCaFile = '$work/dev-ca.pem'||refuses an extra trusted CA"
  "s.origin = 'https://exchange.localhost:8443'||refuses the loopback service origin"
  "s.origin = 'https://127.0.0.1:8443'||refuses the loopback service origin"
  "s.origin = 'https://[::1]'||refuses the loopback service origin"
  "s.origin = 'https://localhost.'||refuses the loopback service origin"
  "s.origin = 'http://exchange.zentiro.example'||it must be https"
  "s.chatWidgetUrl = 'http://widget.zentiro.example/w.js'||the chat widget http://widget.zentiro.example/w.js: it must be https"
  "s.chatWidgetUrl = 'https://127.0.0.1:8444/widget.js'||refuses the loopback chat widget"
  "||refuses nothing"
  "|-DKORVEL_EXTRA_CA_FILE=$work/dev-ca.pem|refuses an extra trusted CA"
  "|-DKORVEL_AUTOMATION=ON|refuses KORVEL_AUTOMATION"
  "|-DKORVEL_DEV_SERVER=ON|refuses KORVEL_DEV_SERVER"
)
i=0
for case in "${cases[@]}"; do
  IFS='|' read -r change extra words <<<"$case"
  file=$(settings "case$i" "$change")
  i=$((i + 1))
  args=(-S . -B "$work/refused" -G Ninja -DKORVEL_PRODUCT=ON -DKORVEL_SETTINGS_FILE="$file" -DKORVEL_AUTOMATION=OFF
    -DKORVEL_DEV_SERVER=OFF -DKORVEL_BUILD_SHELL=OFF)
  [ -n "$extra" ] && args+=("$extra")
  if [ "$words" = "refuses nothing" ]; then
    # The product settings themselves pass (the same folder, so nothing stays refused by the cache).
    cmake "${args[@]}" >"$work/out" 2>&1 || fail "the product settings were refused: $(grep -m1 refuses "$work/out")"
    continue
  fi
  if cmake "${args[@]}" >"$work/out" 2>&1; then
    fail "configured with [$change$extra]"
  elif [ "$(grep -c "Korvel product build refuses" "$work/out")" != 1 ] ||
    ! grep -q "Korvel product build .*$words" "$work/out"; then
    fail "[$change$extra]: no one line with '$words': $(cat "$work/out")"
  fi
done

echo "-- a development build's extra CA comes from its settings file only"
dev() { cmake -S . -B "$work/dev" -G Ninja -DKORVEL_BUILD_SHELL=OFF -DKORVEL_BUILD_TESTS=OFF "$@" >"$work/out" 2>&1 \
  || fail "dev configure $*: $(cat "$work/out")"; }
embedded_ca() { grep -c "BEGIN CERTIFICATE" "$work/dev/generated/core/build_settings_generated.h" || true; }
dev -DKORVEL_SETTINGS_FILE="$(settings with-ca "s.extraCaFile = '$work/dev-ca.pem'")"
[ "$(embedded_ca)" = 1 ] || fail "the settings file's CA is not embedded"
dev -DKORVEL_SETTINGS_FILE="$(settings without-ca "s.extraCaFile = null")"
[ "$(embedded_ca)" = 0 ] || fail "a CA outlived the settings file that named it"
dev -DKORVEL_EXTRA_CA_FILE="$work/dev-ca.pem"
[ "$(embedded_ca)" = 0 ] || fail "KORVEL_EXTRA_CA_FILE still adds a CA"
dev
[ "$(embedded_ca)" = 0 ] || fail "KORVEL_EXTRA_CA_FILE stayed in the cache"

echo "-- the package"
deb=${KORVEL_PACKAGE_DEB:-}
if [ -z "$deb" ]; then
  bash scripts/package.sh | tee "$work/package.log"
  deb=$(tail -n1 "$work/package.log")
fi
pkg="$work/pkg"
dpkg-deb -x "$deb" "$pkg"
korvel="$pkg/usr/bin/korvel"

# The roots: every PEM certificate in the program, against Debian's copy of Mozilla's list. The
# program holds no other certificate, so a development CA would show up as an extra one.
python3 - "$korvel" /usr/share/ca-certificates/mozilla "$work/dev-ca.pem" \
  "${XDG_DATA_HOME:-$HOME/.local/share}/korvel-local-service/ca.pem" <<'PY' || fail "the built-in roots are not Mozilla's list"
import pathlib, re, sys
pem = re.compile(rb"-----BEGIN CERTIFICATE-----[A-Za-z0-9+/=\s]+?-----END CERTIFICATE-----")
norm = lambda block: b"".join(block.split())
embedded = [norm(m) for m in pem.findall(pathlib.Path(sys.argv[1]).read_bytes())]
mozilla = {norm(m) for f in pathlib.Path(sys.argv[2]).glob("*.crt") for m in pem.findall(f.read_bytes())}
print(f"built-in roots: {len(embedded)}, Mozilla's list: {len(mozilla)}")
ok = len(embedded) == len(set(embedded)) and set(embedded) == mozilla
for other in sys.argv[3:]:
    path = pathlib.Path(other)
    if path.exists() and any(norm(m) in set(embedded) for m in pem.findall(path.read_bytes())):
        print(f"development CA embedded: {other}")
        ok = False
sys.exit(0 if ok else 1)
PY

bash host/tests/shell/command_line_test.sh "$korvel" || fail "the program's options"
[ -f "$pkg/usr/share/man/man1/korvel.1.gz" ] || fail "no manual page"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$pkg/usr/share/man/man1/korvel.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "manual page: $man_warnings"

echo "-- lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian"
echo "-- appstreamcli validate"
appstreamcli validate --no-net --pedantic "$pkg"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
echo "-- desktop-file-validate"
desktop-file-validate "$pkg"/usr/share/applications/*.desktop || fail "desktop-file-validate"

if [ "$failures" != 0 ]; then
  echo "package checks: $failures failed"
  exit 1
fi
echo "package checks: all passed ($deb)"
