#pragma once
// Paths to and from UTF-8 text alike on every system. A narrow string given to
// std::filesystem is read in Windows' ANSI code page there, which cannot name every file.
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::platform {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace korvel::platform
