#include "win32_webview2/single_instance.h"

#include <sddl.h>

#include "win32_webview2/com.h"

namespace korvel::shell::win32 {

namespace {

// Tags our WM_COPYDATA among whatever else might arrive ("KRVL").
constexpr ULONG_PTR hand_over_tag = 0x4B52564C;

// The user's SID as text, so two users on one machine (fast user switching, a service) never
// share the name even outside one session's namespace.
std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"unknown";
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::wstring text = L"unknown";
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

}  // namespace

std::wstring main_window_class(const std::string& app_id) { return wide(app_id) + L".main"; }

single_instance::~single_instance() {
    if (mutex_) CloseHandle(mutex_);
}

result<bool> single_instance::hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args) {
    const std::wstring name = L"Local\\" + wide(app_id) + L"." + user_sid();
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex_) return fail("single instance: " + platform::windows_error_text(GetLastError()));
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;

    // The first copy may still be making its window: look for it for a few seconds.
    HWND first = nullptr;
    for (int tries = 0; tries < 50 && !first; ++tries) {
        first = FindWindowW(main_window_class(app_id).c_str(), nullptr);
        if (!first) Sleep(100);
    }
    if (!first) return true;
    DWORD first_process = 0;
    GetWindowThreadProcessId(first, &first_process);
    // The first copy may take the foreground only if this one (which has it) lets it.
    AllowSetForegroundWindow(first_process);
    // Arguments and working folder, NUL-separated UTF-8; the first copy ignores them.
    std::string payload;
    for (const auto& arg : args) payload += arg + '\0';
    wchar_t folder[MAX_PATH] = L"";
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    payload += platform::utf8_from_wide(folder, static_cast<int>(length));
    COPYDATASTRUCT data{hand_over_tag, static_cast<DWORD>(payload.size()), payload.data()};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer);
    return true;
}

bool single_instance::on_copy_data(const COPYDATASTRUCT& data, const std::function<void()>& on_second_launch) const {
    if (data.dwData != hand_over_tag) return false;
    if (on_second_launch) on_second_launch();
    return true;
}

}  // namespace korvel::shell::win32
