#pragma once
// The owner-only access list of the Windows sources: a protected list with one entry, full
// control for the user the process runs as. Declared here so tests can check it in memory.
#include <windows.h>

#include <vector>

namespace korvel::platform {

// The user of the process token; empty when it cannot be read.
std::vector<BYTE> current_user_sid();

class owner_only_acl {
public:
    // `inherit`: folders pass the entry on to the files and folders made inside them.
    explicit owner_only_acl(bool inherit);
    owner_only_acl(const owner_only_acl&) = delete;
    owner_only_acl& operator=(const owner_only_acl&) = delete;

    bool ok() const { return !acl_.empty(); }
    PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
    PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<BYTE> sid_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Whether `descriptor` (with its list `dacl`) lets only `user` in: a protected, non-null list
// whose every entry allows `user`.
bool grants_only(PSECURITY_DESCRIPTOR descriptor, PACL dacl, PSID user);

}  // namespace korvel::platform

namespace korvel::platform {

// Wine answers an access list made from the Unix mode bits and keeps none it is given, so
// tests check the lists of files on disk only on Windows itself.
inline bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace korvel::platform
