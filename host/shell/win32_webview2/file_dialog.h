#pragma once
// The system's open-file dialog (IFileOpenDialog), modal to the main window.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "shell/shell.h"

namespace korvel::shell::win32 {

// The chosen paths (UTF-8), nothing when the user cancelled, or the reason it failed.
result<std::optional<std::vector<std::string>>> show_open_dialog(HWND owner, const dialog_options& options);

}  // namespace korvel::shell::win32
