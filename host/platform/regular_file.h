#pragma once
// Reading a file that may have been swapped or may not be a file at all: the last path
// component is never followed as a link, opening never waits (a FIFO without a writer, a
// device), and every check is made on the open descriptor, not on the path. On Windows
// the file is opened with full sharing, so a save may replace or delete it meanwhile.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace korvel::platform {

// The operating system's text for an errno value (thread-safe, unlike strerror).
std::string os_error_text(int code);

// Which file a path named at one moment: device and inode (on Windows: volume serial
// number and the 128-bit file id, whose 64-bit index alone is not unique on ReFS).
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inode_high = 0;  // the file id's upper half on Windows; 0 on POSIX
    bool operator==(const file_identity&) const = default;
};

// What a file held at one moment, as far as its metadata tells: its length, the time of its
// last write, and the two times no program can set back: the last change of the file or its
// metadata, and its creation (0 where the file system does not keep it). Nanoseconds on POSIX,
// 100 ns ticks on Windows. A file put at the same path, even on a reused inode, and written to
// look the same differs in these.
struct file_version {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::int64_t born = 0;
    bool operator==(const file_version&) const = default;
};

// The file `path` names now, following links, and its path without links; nothing when
// it names nothing.
struct resolved_file {
    std::filesystem::path path;
    file_identity identity;
    file_version version;
};
std::optional<resolved_file> resolve_file(const std::filesystem::path& path);

#ifdef _WIN32
// A final path as the system names it ("\\?\C:\x", "\\?\UNC\server\share\x") in its plain
// form, unless the plain form would be MAX_PATH long or longer: such a path opens only with
// the prefix.
std::filesystem::path without_verbatim_prefix(std::wstring path);
#endif

class read_only_file {
public:
    // Fails with the operating system's text; `missing` tells that nothing is at `path`.
    static result<read_only_file> open(const std::filesystem::path& path, bool* missing = nullptr);
    read_only_file(read_only_file&& other) noexcept;
    read_only_file& operator=(read_only_file&&) = delete;
    read_only_file(const read_only_file&) = delete;
    ~read_only_file();

    file_identity identity() const { return identity_; }
    file_version version() const { return version_; }
    bool regular() const { return regular_; }
    bool directory() const { return directory_; }
    std::uint64_t size() const { return size_; }

    // Appends at most `limit` bytes to `out`, fewer at the end of the file.
    result<void> read_into(std::string& out, std::size_t limit);

private:
    // A descriptor, or on Windows a HANDLE (INVALID_HANDLE_VALUE is -1 too).
    explicit read_only_file(std::intptr_t fd) : fd_(fd) {}
    std::intptr_t fd_ = -1;
    file_identity identity_;
    file_version version_;
    bool regular_ = false;
    bool directory_ = false;
    std::uint64_t size_ = 0;
};

// A small regular file read whole, or why not.
struct small_file {
    enum class outcome { read, missing, refused };
    outcome kind = outcome::missing;
    std::string content;  // when read
    std::string reason;   // when refused
};
small_file read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace korvel::platform
