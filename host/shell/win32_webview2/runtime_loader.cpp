/*
 * Supplies find_webview2_runtime with the real registry, disk, environment variable and program
 * folder, then loads the library it picks and looks up the creation export. Paths are UTF-8 in the
 * shared types and are converted to UTF-16 at each Windows call. The steps depend on each other in
 * that order, and the first failure is returned as the error.
 */
#include "win32_webview2/runtime_loader.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win32_webview2/com.h"

namespace korvel::shell::win32 {

namespace {

std::optional<std::string> read_registry_text(const registry_query& q) {
    HKEY root = q.root == registry_root::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const REGSAM view = q.view == registry_view::view_32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY key = nullptr;
    // The view flag selects the 32-bit or 64-bit half of the registry whatever the bitness of this
    // process.
    if (RegOpenKeyExW(root, wide(q.key).c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
    const std::wstring name = wide(q.value);
    DWORD type = 0;
    DWORD bytes = 0;
    std::optional<std::string> out;
    // The first query asks only for type and size. Other types, REG_EXPAND_SZ included, count as
    // no value.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        // One element more than the data needs, so the buffer ends with a zero even if the stored
        // text does not.
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            // A stored value need not end with its terminator.
            std::size_t length = std::min<std::size_t>(size / sizeof(wchar_t), text.size() - 1);
            while (length > 0 && text[length - 1] == L'\0') --length;
            out = platform::utf8_from_wide(text.data(), static_cast<int>(length));
        }
    }
    RegCloseKey(key);
    return out;
}

bool regular_file_exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> environment_text(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    // The size counts the terminator, so 1 means set but empty and 0 means not set.
    if (size <= 1) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // On success the length leaves out the terminator and is below size. A larger result means the
    // variable grew between the two calls.
    if (length == 0 || length >= size) return std::nullopt;
    return platform::utf8_from_wide(value.data(), static_cast<int>(length));
}

std::string program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the full buffer size is returned, so only a smaller
        // length proves the path complete. Otherwise the buffer doubles and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos) path.resize(cut);
    return platform::utf8_from_wide(path.data(), static_cast<int>(path.size()));
}

}  // namespace

result<loaded_runtime> load_webview2_runtime() {
    runtime_probe probe{read_registry_text, regular_file_exists,
                        environment_text(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), program_folder()};
    auto found = find_webview2_runtime(probe);
    if (!found) return std::move(found).take_error();
    // The library's own folder first for its dependencies.
    HMODULE library = LoadLibraryExW(wide(found->client_dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return fail(found->client_dll + " does not load: " + platform::windows_error_text(GetLastError()));
    auto create = reinterpret_cast<create_environment_fn>(
        reinterpret_cast<void*>(GetProcAddress(library, create_environment_export)));
    if (!create) return fail(found->client_dll + " has no " + create_environment_export);
    // The library stays loaded for the life of the process.
    return loaded_runtime{std::move(found).value(), create};
}

}  // namespace korvel::shell::win32
