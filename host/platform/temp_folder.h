#pragma once
// A fresh, empty folder under the system's temporary folder, through std::filesystem only so
// tests make it the same way on every system.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace korvel::platform {

inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        std::error_code code;
        // False without an error when the name is taken.
        if (std::filesystem::create_directory(path, code)) return path;
        if (code) throw std::filesystem::filesystem_error("cannot create temporary folder", path, code);
    }
    throw std::runtime_error("no free temporary folder name for " + prefix);
}

}  // namespace korvel::platform
