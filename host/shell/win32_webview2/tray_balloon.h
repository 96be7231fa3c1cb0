#pragma once
// Order status notifications as a balloon from the program's notification-area icon. The icon
// is added with the first notification and removed when the window goes.
#include <windows.h>

#include <string>

namespace korvel::shell::win32 {

class tray_balloon {
public:
    // `callback_message` arrives at `window` when the user clicks the balloon or the icon.
    tray_balloon(HWND window, UINT callback_message, HICON icon);
    tray_balloon(const tray_balloon&) = delete;
    tray_balloon& operator=(const tray_balloon&) = delete;
    ~tray_balloon();

    bool show(const std::string& title, const std::string& body);

private:
    NOTIFYICONDATAW data_{};
    bool added_ = false;
};

}  // namespace korvel::shell::win32
