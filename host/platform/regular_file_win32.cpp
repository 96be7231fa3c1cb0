#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/regular_file.h"
#include "platform/win32_text.h"

namespace korvel::platform {
namespace {

HANDLE as_handle(std::intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }

// Full sharing: a concurrent save may move a new file over this one or delete it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The 128-bit id where the file system has one (ReFS gives several files the same 64-bit
// index); the 64-bit index where it has not (FAT, older systems).
file_identity identity_of(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        file_identity out{id.VolumeSerialNumber, 0, 0};
        std::memcpy(&out.inode, id.FileId.Identifier, 8);
        std::memcpy(&out.inode_high, id.FileId.Identifier + 8, 8);
        return out;
    }
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
}

std::int64_t ticks(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

file_version version_of(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    // The change time is only in the basic information; SetFileTime cannot set it back.
    FILE_BASIC_INFO basic{};
    const std::int64_t changed =
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ? basic.ChangeTime.QuadPart : 0;
    return {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, ticks(info.ftLastWriteTime),
            changed, ticks(info.ftCreationTime)};
}

bool is_link(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

std::filesystem::path without_verbatim_prefix(std::wstring path) {
    std::wstring plain = path;
    if (path.rfind(LR"(\\?\UNC\)", 0) == 0)
        plain = LR"(\\)" + path.substr(8);
    else if (path.rfind(LR"(\\?\)", 0) == 0 && path.size() >= 6 && path[5] == L':')
        plain = path.substr(4);
    return plain.size() < MAX_PATH ? plain : path;
}

std::optional<resolved_file> resolve_file(const std::filesystem::path& path) {
    // Follows links; folders open only with backup semantics.
    HANDLE handle =
        CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<resolved_file> resolved;
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
    if (length >= final_path.size()) {
        final_path.resize(length);
        length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
    }
    if (length > 0 && length < final_path.size() && GetFileInformationByHandle(handle, &info)) {
        final_path.resize(length);
        resolved =
            resolved_file{without_verbatim_prefix(final_path), identity_of(handle, info), version_of(handle, info)};
    }
    CloseHandle(handle);
    return resolved;
}

result<read_only_file> read_only_file::open(const std::filesystem::path& path, bool* missing) {
    if (missing) *missing = false;
    // The link itself is opened, never its target; other reparse points (cloud placeholders)
    // are opened again normally below.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (missing) *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return fail(windows_error_text(code));
    }
    read_only_file file(reinterpret_cast<std::intptr_t>(handle));
    if (is_link(handle)) return fail("is a symbolic link");
    // A pipe or a device: neither regular nor a folder, and without a file identity.
    if (GetFileType(handle) != FILE_TYPE_DISK) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return fail(windows_error_text(GetLastError()));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        HANDLE again = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (again == INVALID_HANDLE_VALUE) return fail(windows_error_text(GetLastError()));
        BY_HANDLE_FILE_INFORMATION followed{};
        const bool same =
            GetFileInformationByHandle(again, &followed) && identity_of(again, followed) == identity_of(handle, info);
        CloseHandle(handle);
        file.fd_ = reinterpret_cast<std::intptr_t>(again);
        if (!same) return fail("the file changed while it was opened");
        info = followed;
    }
    file.identity_ = identity_of(as_handle(file.fd_), info);
    file.version_ = version_of(as_handle(file.fd_), info);
    file.directory_ = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.regular_ = !file.directory_;
    file.size_ = file.regular_ ? (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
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
    if (fd_ != -1) CloseHandle(as_handle(fd_));
}

result<void> read_only_file::read_into(std::string& out, std::size_t limit) {
    std::size_t got = 0;
    while (got < limit) {
        // Fills the room the caller reserved before growing the buffer.
        const std::size_t room = out.capacity() - out.size();
        const std::size_t want =
            std::min<std::size_t>({limit - got, room > 0 ? room : std::size_t{1} << 16, std::size_t{1} << 30});
        const std::size_t at = out.size();
        out.resize(at + want);
        DWORD n = 0;
        if (!ReadFile(as_handle(fd_), out.data() + at, static_cast<DWORD>(want), &n, nullptr)) {
            out.resize(at);
            return fail(windows_error_text(GetLastError()));
        }
        out.resize(at + n);
        if (n == 0) break;
        got += n;
    }
    return {};
}

}  // namespace korvel::platform
