#pragma once
// The few file operations a portable module needs, handed in by its caller (the platform
// layer supplies the real ones), so core never calls the operating system itself.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvel {

struct file_store {
    // A small regular file's text, or nothing when no file is at the path; fails, saying
    // why, on anything else there (a link, a FIFO, a device, an unreadable or larger file).
    std::function<result<std::optional<std::string>>(const std::filesystem::path&, std::size_t max_bytes)> read;
    // Replaces the file with `text` atomically, owner-only, creating its missing folders.
    std::function<result<void>(const std::filesystem::path&, std::string_view text)> write;
    // Removes the file; a file that is not there is no error.
    std::function<result<void>(const std::filesystem::path&)> remove;
};

}  // namespace korvel
