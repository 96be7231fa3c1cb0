#pragma once
// Files the file-open dialog answered during this run. The upload command sends only these,
// so the page cannot make the host send an arbitrary file of the user's disk; each is
// remembered as the file it was when picked (which file, its length and last write), so a
// file put in its place or rewritten later is refused, and each pick is good for one upload.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/regular_file.h"

namespace korvel {

class chosen_files {
public:
    // The picked file as it is now: its path without links and its identity. A path that
    // names nothing is remembered as such.
    void record(const std::filesystem::path& path) {
        auto resolved = platform::resolve_file(path);
        std::lock_guard lock(mutex_);
        files_[path.lexically_normal()] = resolved;
    }
    struct pick {
        std::optional<platform::resolved_file> resolved;  // nothing when the path named no file then
    };
    // Not chosen (or already used): nothing. Chosen: what it resolved to at pick time; the
    // pick is used up by this call.
    std::optional<pick> take(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        auto node = files_.extract(path.lexically_normal());
        if (node.empty()) return std::nullopt;
        return pick{std::move(node.mapped())};
    }

private:
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, std::optional<platform::resolved_file>> files_;
};

}  // namespace korvel
