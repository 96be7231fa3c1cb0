// The pieces of the platform folder that are the same on every system.
#include <system_error>

#include "platform/private_file.h"
#include "platform/regular_file.h"

namespace korvel::platform {

std::string os_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

file_store private_file_store() {
    file_store store;
    store.read = [](const std::filesystem::path& file, std::size_t max_bytes) -> result<std::optional<std::string>> {
        auto read = read_small_file(file, max_bytes);
        if (read.kind == small_file::outcome::missing) return std::optional<std::string>{};
        if (read.kind == small_file::outcome::refused) return fail(read.reason);
        return std::optional<std::string>{std::move(read.content)};
    };
    store.write = [](const std::filesystem::path& file, std::string_view text) -> result<void> {
        if (auto made = create_private_directories(file.parent_path()); !made) return made;
        return write_private_file(file, text);
    };
    store.remove = [](const std::filesystem::path& file) -> result<void> {
        // Nothing to remove is not a failure; a dangling link still is a file to remove.
        std::error_code ec;
        if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return {};
        return remove_file(file);
    };
    return store;
}

}  // namespace korvel::platform
