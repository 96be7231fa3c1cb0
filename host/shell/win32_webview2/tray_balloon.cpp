/*
 * Shows notifications as balloons on a notification-area icon. The constructor only fills in
 * data_; the first show adds the icon, later ones reuse it, and the destructor removes it if it
 * was added.
 */
#include "win32_webview2/tray_balloon.h"

#include <shellapi.h>

#include <cwchar>

#include "win32_webview2/com.h"

namespace korvel::shell::win32 {

namespace {

// Copies what fits, always terminated (the shell's fields have fixed sizes).
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::wstring& text) {
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    wmemcpy(field, text.c_str(), length);
    field[length] = L'\0';
}

}  // namespace

tray_balloon::tray_balloon(HWND window, UINT callback_message, HICON icon) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = 1;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = callback_message;
    data_.hIcon = icon;
    copy_field(data_.szTip, L"Korvel");
}

tray_balloon::~tray_balloon() {
    if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
}

bool tray_balloon::show(const std::string& title, const std::string& body) {
    if (!added_) {
        // A failed add leaves added_ false, so the next show tries again.
        added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
        if (!added_) return false;
        // The version has to be set after each add, and it changes how the callback message packs
        // its event and coordinates.
        data_.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data_);
    }
    // Works on a copy, so data_ keeps the flags and fields that describe the icon itself.
    NOTIFYICONDATAW balloon = data_;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    copy_field(balloon.szInfoTitle, wide(title));
    copy_field(balloon.szInfo, wide(body));
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
}

}  // namespace korvel::shell::win32
