#!/usr/bin/env bash
# Host layers point down only: host/core's code includes nothing from platform, commands or shell,
# only the GTK backend (host/shell/gtk_webkit) includes GTK, GDK, GLib or WebKit headers, and only
# host/platform and the WebView2 backend (host/shell/win32_webview2) include Windows, COM or
# WebView2 headers (the test-only stand-in engine under host/tests/webview2_standin too).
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
windows=$(git grep -inE '^\s*#\s*include\s*[<"]([^>"]*/)?(windows|winbase|winuser|winreg|winres|objbase|objidl|ole2|oleauto|combaseapi|unknwn|shobjidl|shlobj|shlwapi|shellapi|sddl|aclapi|accctrl|knownfolders|webview2_api)\.h[>"]' \
  -- 'host/' 'bench/' ':!host/platform/' ':!host/shell/win32_webview2/' ':!host/tests/webview2_standin/' || true)
report "Windows/COM/WebView2 header outside host/platform and host/shell/win32_webview2" "$windows"
if ((status == 0)); then echo "layer check: clean"; fi
exit "$status"
