#include "platform/regular_file.h"

namespace korvel::platform {

small_file read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
    bool missing = false;
    auto file = read_only_file::open(path, &missing);
    if (!file) {
        if (missing) return {small_file::outcome::missing, {}, {}};
        return {small_file::outcome::refused, {}, file.error_text()};
    }
    if (!file->regular()) return {small_file::outcome::refused, {}, "not a regular file"};
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    if (file->size() > max_bytes) return {small_file::outcome::refused, {}, too_large};
    small_file read{small_file::outcome::read, {}, {}};
    read.content.reserve(static_cast<std::size_t>(file->size()));
    // One byte past the cap tells a file that grew since fstat.
    if (auto r = file->read_into(read.content, max_bytes + 1); !r)
        return {small_file::outcome::refused, {}, r.error_text()};
    if (read.content.size() > max_bytes) return {small_file::outcome::refused, {}, too_large};
    return read;
}

}  // namespace korvel::platform
