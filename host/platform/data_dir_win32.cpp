#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/data_dir.h"
#include "platform/utf8_path.h"

namespace korvel::platform {
namespace {

// A drive path ("C:\...") or a network one ("\\server\share\..."); the latter as well by
// hand, since std::filesystem of MinGW's libstdc++ sees no root name in it.
bool is_full_path(const std::wstring& path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool network = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
    return drive || network;
}

}  // namespace

result<std::filesystem::path> app_data_dir(std::string_view app_id, const roaming_folder_reader& roaming) {
    std::optional<std::filesystem::path> folder = roaming();
    if (!folder || !is_full_path(folder->wstring())) return fail("failed to resolve app data directory");
    return *folder / path_from_utf8(app_id);
}

result<std::filesystem::path> app_data_dir(std::string_view app_id) {
    return app_data_dir(app_id, []() -> std::optional<std::filesystem::path> {
        PWSTR raw = nullptr;
        std::optional<std::filesystem::path> folder;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw)) && raw)
            folder = std::filesystem::path(raw);
        CoTaskMemFree(raw);
        return folder;
    });
}

}  // namespace korvel::platform
