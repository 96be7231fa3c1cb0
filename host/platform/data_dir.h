#pragma once
// The per-user application data directory.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/app_identity.h"
#include "core/result.h"

namespace korvel::platform {

// Reads one environment variable; null when unset.
using env_reader = std::function<const char*(const char*)>;

// The user's data folder joined with `app_id` ($XDG_DATA_HOME, else
// $HOME/.local/share). Not created here. Fails with "failed to resolve app data
// directory" when neither can be named.
result<std::filesystem::path> app_data_dir(std::string_view app_id = app_identifier);
result<std::filesystem::path> app_data_dir(std::string_view app_id, const env_reader& env);

}  // namespace korvel::platform
