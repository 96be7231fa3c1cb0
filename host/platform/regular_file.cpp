#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace korvel::platform {

namespace {

file_identity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The creation time, where the kernel and the file system report one (statx); 0 otherwise.
std::int64_t birth_time(int dir, const char* path, int flags) {
#ifdef STATX_BTIME
    struct statx info {};
    if (::statx(dir, path, flags, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0)
        return static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
#else
    (void)dir;
    (void)path;
    (void)flags;
#endif
    return 0;
}

file_version version_of(const struct stat& info, std::int64_t born) {
    return {static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), born};
}

}  // namespace

std::optional<resolved_file> resolve_file(const std::filesystem::path& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    struct stat info {};
    if (::stat(buffer, &info) != 0) return std::nullopt;
    return resolved_file{buffer, identity_of(info), version_of(info, birth_time(AT_FDCWD, buffer, 0))};
}

result<read_only_file> read_only_file::open(const std::filesystem::path& path, bool* missing) {
    if (missing) *missing = false;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        if (missing) *missing = code == ENOENT;
        return fail(os_error_text(code));
    }
    read_only_file file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(os_error_text(errno));
    file.identity_ = identity_of(info);
    file.version_ = version_of(info, birth_time(fd, "", AT_EMPTY_PATH));
    file.regular_ = S_ISREG(info.st_mode);
    file.directory_ = S_ISDIR(info.st_mode);
    file.size_ = file.regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
    return file;
}

read_only_file::read_only_file(read_only_file&& other) noexcept
    : fd_(other.fd_),
      identity_(other.identity_),
      version_(other.version_),
      regular_(other.regular_),
      directory_(other.directory_),
      size_(other.size_) {
    other.fd_ = -1;
}

read_only_file::~read_only_file() {
    if (fd_ >= 0) ::close(fd_);
}

result<void> read_only_file::read_into(std::string& out, std::size_t limit) {
    std::size_t got = 0;
    while (got < limit) {
        // Fills the room the caller reserved before growing the buffer.
        const std::size_t room = out.capacity() - out.size();
        const std::size_t want = std::min<std::size_t>(limit - got, room > 0 ? room : std::size_t{1} << 16);
        const std::size_t at = out.size();
        out.resize(at + want);
        const ssize_t n = ::read(fd_, out.data() + at, want);
        if (n < 0) {
            out.resize(at);
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        out.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace korvel::platform
