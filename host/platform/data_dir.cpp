/*
 * Picks the data folder from the first environment variable that holds an absolute path, and only
 * composes the path without touching the disk. The variables are read through a callback, which
 * the shorter overload binds to the process environment.
 */
#include "platform/data_dir.h"

#include <cstdlib>

namespace korvel::platform {
namespace {

// XDG Base Directory: a relative path in these variables is invalid and ignored.
std::optional<std::filesystem::path> absolute_from(const env_reader& env, const char* name) {
    const char* value = env(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

result<std::filesystem::path> app_data_dir(std::string_view app_id, const env_reader& env) {
    // An unusable value is treated like an unset one, so the lookup moves on to HOME.
    if (auto xdg = absolute_from(env, "XDG_DATA_HOME")) return *xdg / app_id;
    if (auto home = absolute_from(env, "HOME")) return *home / ".local" / "share" / app_id;
    return fail("failed to resolve app data directory");
}

result<std::filesystem::path> app_data_dir(std::string_view app_id) {
    return app_data_dir(app_id, [](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace korvel::platform
