#pragma once
// Finding the installed WebView2 runtime without the SDK's loader library: the fixed-version
// folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else the Evergreen runtime registered for
// this user, else the one registered for the machine. Pure: the registry and the file system
// come in as functions, so the rules run under test on any system.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvel::shell::win32 {

enum class registry_root { current_user, local_machine };
// KEY_WOW64_32KEY or KEY_WOW64_64KEY: the updater writes the 32-bit view on 64-bit Windows.
enum class registry_view { view_32, view_64 };

struct registry_query {
    registry_root root;
    registry_view view;
    std::string key;  // below the root, backslashes
    std::string value;
};

struct runtime_probe {
    // A REG_SZ value as UTF-8, or nothing when the key or the value is missing or not text.
    std::function<std::optional<std::string>(const registry_query&)> read_registry;
    // True when a regular file exists at this Windows path (UTF-8).
    std::function<bool(const std::string&)> file_exists;
    // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER when set and not empty.
    std::optional<std::string> fixed_folder;
    // The program's own folder; a relative fixed folder is taken from there.
    std::string program_folder;
};

enum class runtime_kind { fixed_version, evergreen_user, evergreen_machine };

struct runtime_location {
    runtime_kind kind;
    std::string folder;      // the runtime's version folder
    std::string client_dll;  // folder + client_dll_subpath
    std::string version;     // "a.b.c.d"; empty for a fixed folder whose name carries none
};

using runtime_version = std::array<unsigned, 4>;

// The Evergreen runtime's client id in the updater's registry.
inline constexpr std::string_view evergreen_client_id = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Below the runtime folder: the library exporting create_environment_export.
inline constexpr std::string_view client_dll_subpath = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// Older runtimes lack the interfaces the backend declares.
inline constexpr runtime_version minimum_runtime_version{86, 0, 616, 0};

// "120.0.2210.91" → {120, 0, 2210, 91}; four decimal parts, nothing else.
std::optional<runtime_version> parse_runtime_version(std::string_view text);

// The runtime to load, or the reason none is usable (the text ends up in the trace only; the
// user sees the missing-runtime dialog).
result<runtime_location> find_webview2_runtime(const runtime_probe& probe);

}  // namespace korvel::shell::win32
