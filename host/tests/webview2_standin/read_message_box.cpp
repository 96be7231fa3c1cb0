// Test helper under wine: waits for a message box with the given title, prints its text
// (UTF-8) and presses its OK button, so a test can read and dismiss a box nobody watches.
//   read_message_box.exe <title> [timeout in ms]
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

struct search {
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK match_box(HWND window, LPARAM data) {
    auto* wanted = reinterpret_cast<search*>(data);
    wchar_t name[256] = {};
    wchar_t title[512] = {};
    GetClassNameW(window, name, 256);
    GetWindowTextW(window, title, 512);
    // #32770 is the class of dialog boxes, message boxes among them.
    if (std::wcscmp(name, L"#32770") == 0 && std::wcscmp(title, wanted->title) == 0 && IsWindowVisible(window)) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_text(HWND child, LPARAM data) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, L"Static") != 0) return TRUE;
    const int length = GetWindowTextLengthW(child);
    if (length <= 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
    auto* all = reinterpret_cast<std::wstring*>(data);
    if (!all->empty()) *all += L'\n';
    *all += text;
    return TRUE;
}

void print_utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    bytes += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const DWORD timeout_ms = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 30'000;
    search wanted{argv[1]};
    const DWORD start = GetTickCount();
    while (!wanted.found) {
        EnumWindows(match_box, reinterpret_cast<LPARAM>(&wanted));
        if (wanted.found) break;
        if (GetTickCount() - start > timeout_ms) return 1;
        Sleep(100);
    }
    std::wstring text;
    EnumChildWindows(wanted.found, collect_text, reinterpret_cast<LPARAM>(&text));
    print_utf8(text);
    PostMessageW(wanted.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}
