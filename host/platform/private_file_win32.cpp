// Owner-only on Windows: a protected access list with one entry, full control for the
// user the process runs as, inherited by whatever is created inside a folder.
#include <windows.h>
// windows.h first: the security headers need its types.
#include <aclapi.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/owner_only_win32.h"
#include "platform/private_file.h"
#include "platform/utf8_path.h"
#include "platform/win32_text.h"

namespace korvel::platform {
namespace {

error windows_error(const std::string& what, const std::filesystem::path& path, DWORD code = GetLastError()) {
    return fail(what + " " + path_to_utf8(path) + ": " + windows_error_text(code));
}

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring random_suffix() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const unsigned long long value = (static_cast<unsigned long long>(device()) << 32) ^ device() ^ ++counter;
    wchar_t text[17];
    swprintf(text, 17, L"%016llx", value);
    return text;
}

}  // namespace

std::vector<BYTE> current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    std::vector<BYTE> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        sid.resize(GetLengthSid(user));
        if (!CopySid(static_cast<DWORD>(sid.size()), sid.data(), user)) sid.clear();
    }
    CloseHandle(token);
    return sid;
}

owner_only_acl::owner_only_acl(bool inherit) : sid_(current_user_sid()) {
    if (sid_.empty()) return;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid_.data());
    acl_.resize(size);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    const DWORD flags = inherit ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, flags, FILE_ALL_ACCESS, sid_.data()) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        acl_.clear();
        return;
    }
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
}

bool grants_only(PSECURITY_DESCRIPTOR descriptor, PACL dacl, PSID user) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A null list grants everyone everything; an unprotected one takes entries from its folder.
    bool only = dacl != nullptr && user != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                (control & SE_DACL_PROTECTED) != 0 && dacl->AceCount > 0;
    for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        only = GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
               EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user);
    }
    return only;
}

result<void> create_private_directories(const std::filesystem::path& dir) {
    owner_only_acl security(true);
    if (!security.ok()) return fail("cannot build an owner-only access list for " + path_to_utf8(dir));
    std::filesystem::path current;
    for (const auto& part : dir) {
        current /= part;
        if (current == current.root_name() || current == current.root_path()) continue;
        if (CreateDirectoryW(current.c_str(), security.attributes())) continue;
        const DWORD code = GetLastError();
        // A share or drive root answers "access denied" rather than "exists".
        if (is_folder(current)) continue;
        if (code == ERROR_ALREADY_EXISTS) return fail("not a directory: " + path_to_utf8(current));
        return windows_error("cannot create directory", current, code);
    }
    return {};
}

result<void> make_private_directory(const std::filesystem::path& dir) {
    if (auto made = create_private_directories(dir); !made) return made;
    owner_only_acl security(true);
    if (!security.ok()) return fail("cannot build an owner-only access list for " + path_to_utf8(dir));
    // Replaces whatever list the folder had; entries its files inherited follow.
    const DWORD code = SetNamedSecurityInfoW(const_cast<wchar_t*>(dir.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, security.acl(), nullptr);
    if (code != ERROR_SUCCESS) return windows_error("cannot protect", dir, code);
    return {};
}

result<void> write_private_file(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    owner_only_acl security(false);
    if (!security.ok()) return fail("cannot build an owner-only access list for " + path_to_utf8(file));

    // The temporary sits beside the target so the move never crosses volumes.
    std::filesystem::path temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp = parent / (L"." + file.filename().wstring() + L"." + random_suffix() + L".tmp");
        handle = CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, security.attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) return windows_error("cannot create temporary file in", parent);

    auto abandon = [&](const char* what, DWORD code = GetLastError()) {
        error e = windows_error(what, temp, code);
        CloseHandle(handle);
        DeleteFileW(temp.c_str());
        return e;
    };
    // The list is set on the open file as well as asked for at creation (a folder's inherited
    // entries may have been merged in): no text is written into a file others could open.
    if (const DWORD set =
            SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, security.acl(), nullptr);
        set != ERROR_SUCCESS)
        return abandon("cannot protect", set);
    std::size_t written = 0;
    while (written < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(handle, content.data() + written, chunk, &n, nullptr)) return abandon("cannot write");
        written += n;
    }
    // Flushed before the move so a system crash leaves the old or the new text, never an empty file.
    if (!FlushFileBuffers(handle)) return abandon("cannot flush");
    if (!CloseHandle(handle)) {
        error e = windows_error("cannot close", temp);
        DeleteFileW(temp.c_str());
        return e;
    }
    // ReplaceFileW swaps the files even while readers hold the old one open with delete
    // sharing, where a move over it fails. It carries the old file's access list over to the
    // new one, so the old file is made owner-only first (a swap that would hand the text a
    // looser list does not happen) and the list is set again after it. A reader without delete
    // sharing (a virus scanner, an indexer) makes the swap fail for a moment, so it is tried a
    // few times. A folder is never replaced (ReplaceFileW under wine would).
    if (is_folder(file)) {
        DeleteFileW(temp.c_str());
        return windows_error("cannot replace", file, ERROR_ACCESS_DENIED);
    }
    auto protect = [&security](const std::filesystem::path& path) {
        return SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     security.acl(), nullptr);
    };
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (code = protect(file); code != ERROR_SUCCESS) {
                DeleteFileW(temp.c_str());
                return windows_error("cannot protect", file, code);
            }
        }
        if (ReplaceFileW(file.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            code = protect(file);
            if (code == ERROR_SUCCESS) return {};
            return windows_error("cannot protect", file, code);
        }
        code = GetLastError();
        // Nothing to replace yet: the temporary file simply takes the name.
        if (code == ERROR_FILE_NOT_FOUND) {
            if (MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
            code = GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;  // a concurrent save won
        }
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION && code != ERROR_UNABLE_TO_REMOVE_REPLACED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
    }
    DeleteFileW(temp.c_str());
    return windows_error("cannot replace", file, code);
}

result<void> remove_file(const std::filesystem::path& file) {
    if (!DeleteFileW(file.c_str())) return windows_error("cannot remove", file);
    return {};
}

result<bool> is_owner_only(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) return windows_error("cannot inspect", path, code);
    std::vector<BYTE> user = current_user_sid();
    const bool only = !user.empty() && grants_only(descriptor, dacl, user.data());
    LocalFree(descriptor);
    return only;
}

}  // namespace korvel::platform
