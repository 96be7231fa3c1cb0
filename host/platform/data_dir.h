#pragma once
// The per-user application data directory.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/app_identity.h"
#include "core/result.h"

namespace korvel::platform {

// The user's data folder joined with `app_id`. Not created here. Fails with "failed to
// resolve app data directory" when the system cannot name the folder.
result<std::filesystem::path> app_data_dir(std::string_view app_id = app_identifier);

#ifdef _WIN32
// The roaming application data folder (FOLDERID_RoamingAppData); nothing when unknown.
using roaming_folder_reader = std::function<std::optional<std::filesystem::path>()>;
result<std::filesystem::path> app_data_dir(std::string_view app_id, const roaming_folder_reader& roaming);
#else
// Reads one environment variable; null when unset. The folder is $XDG_DATA_HOME, else
// $HOME/.local/share.
using env_reader = std::function<const char*(const char*)>;
result<std::filesystem::path> app_data_dir(std::string_view app_id, const env_reader& env);
#endif

}  // namespace korvel::platform
