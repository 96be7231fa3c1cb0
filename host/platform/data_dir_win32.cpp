#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/data_dir.h"
#include "platform/utf8_path.h"

namespace korvel::platform {

result<std::filesystem::path> app_data_dir(std::string_view app_id, const roaming_folder_reader& roaming) {
    std::optional<std::filesystem::path> folder = roaming();
    if (!folder || !folder->is_absolute()) return fail("failed to resolve app data directory");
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
