#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/regular_file.h"

namespace korvel::platform {
namespace {

error errno_error(const std::string& what, const std::filesystem::path& path) {
    return fail(what + " " + path.string() + ": " + std::error_code(errno, std::generic_category()).message());
}

}  // namespace

namespace {

// Creates `dir` and its missing parents, each new one owner-only. `*existing_mode` is the
// mode `dir` had when it was there already, 0 when it was made here.
result<void> create_directories(const std::filesystem::path& dir, mode_t* existing_mode) {
    *existing_mode = 0;
    std::filesystem::path current;
    for (const auto& part : dir) {
        current /= part;
        if (current == current.root_path()) continue;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // The umask may have narrowed the mode further; owner-only is exact.
            ::chmod(current.c_str(), 0700);
            *existing_mode = 0;
            continue;
        }
        if (errno != EEXIST) return errno_error("cannot create directory", current);
        struct stat info {};
        if (::stat(current.c_str(), &info) != 0) return errno_error("cannot inspect", current);
        if (!S_ISDIR(info.st_mode)) return fail("not a directory: " + current.string());
        *existing_mode = info.st_mode;
    }
    return {};
}

}  // namespace

result<void> create_private_directories(const std::filesystem::path& dir) {
    mode_t existing_mode = 0;
    return create_directories(dir, &existing_mode);
}

result<void> make_private_directory(const std::filesystem::path& dir) {
    mode_t existing_mode = 0;
    if (auto made = create_directories(dir, &existing_mode); !made) return made;
    if ((existing_mode & 077) != 0 && ::chmod(dir.c_str(), existing_mode & 0700) != 0)
        return errno_error("cannot protect", dir);
    return {};
}

result<void> write_private_file(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    // The temporary sits beside the target so the rename never crosses file systems.
    std::string temp = (parent / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0) return errno_error("cannot create temporary file in", parent);

    auto abandon = [&](const char* what) {
        error e = errno_error(what, temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return e;
    };
    if (::fchmod(fd, 0600) != 0) return abandon("cannot set mode of");
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename so a system crash leaves the old or the new text, never an empty file.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    if (::close(fd) != 0) {
        error e = errno_error("cannot close", temp);
        ::unlink(temp.c_str());
        return e;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error e = errno_error("cannot replace", file);
        ::unlink(temp.c_str());
        return e;
    }
    return {};
}

result<void> remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) return errno_error("cannot remove", file);
    return {};
}

result<bool> is_owner_only(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno_error("cannot inspect", path);
    return (info.st_mode & 077) == 0;
}

}  // namespace korvel::platform
