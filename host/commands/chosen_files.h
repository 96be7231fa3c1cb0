#pragma once
// Paths the file-open dialog answered during this run. The upload command sends only
// these, so the page cannot make the host send an arbitrary file of the user's disk.
#include <filesystem>
#include <mutex>
#include <set>

namespace korvel {

class chosen_files {
public:
    void record(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        paths_.insert(path.lexically_normal());
    }
    bool contains(const std::filesystem::path& path) const {
        std::lock_guard lock(mutex_);
        return paths_.count(path.lexically_normal()) != 0;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
};

}  // namespace korvel
