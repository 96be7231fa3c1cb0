#!/usr/bin/env bash
# Host layers point down only: host/core's code includes nothing from platform, commands or shell,
# and only the GTK backend (host/shell/gtk_webkit) includes GTK, GDK, GLib or WebKit headers.
# bench/shell/bare_window.cpp is the bare WebKitGTK window the benchmark compares against.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
report() { # message, grep output
  if [ -n "$2" ]; then
    echo "layer check: $1" >&2
    echo "$2" >&2
    status=1
  fi
}
# Tests beside the core code may wire it to the platform's real file store.
core_up=$(git grep -nE '^\s*#\s*include\s*[<"](platform|commands|shell)/' -- 'host/core/' ':!host/core/*_test.cpp' || true)
report "host/core includes a higher layer" "$core_up"
toolkit=$(git grep -nE '^\s*#\s*include\s*[<"](gtk|gdk|glib|gio|webkit2?|jsc|JavaScriptCore|libsoup)[/-]' -- 'host/' 'bench/' \
  ':!host/shell/gtk_webkit/' ':!bench/shell/bare_window.cpp' || true)
report "GTK/WebKit header outside host/shell/gtk_webkit" "$toolkit"
if ((status == 0)); then echo "layer check: clean"; fi
exit "$status"
