/*
 * Shows the system's open dialog and turns its outcome into an error, an empty optional for a
 * cancel, or a list of UTF-8 paths. Options, title and filters are all set before Show, which
 * blocks until the dialog closes. COM must already be initialised on the calling thread.
 */
#include "win32_webview2/file_dialog.h"

#include <shobjidl.h>

#include "win32_webview2/com.h"

namespace korvel::shell::win32 {

namespace {

std::optional<std::string> file_system_path(IShellItem* item) {
    LPWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    // The shell allocated this string for the caller; take_engine_string copies and frees it.
    return take_engine_string(path);
}

}  // namespace

result<std::optional<std::vector<std::string>>> show_open_dialog(HWND owner, const dialog_options& options) {
    com_ptr<IFileOpenDialog> dialog;
    if (auto made = checked(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                             reinterpret_cast<void**>(dialog.put())),
                            "file dialog");
        !made)
        return std::move(made).take_error();
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    // Added to the dialog's default flags rather than replacing them. FOS_NOCHANGEDIR keeps
    // browsing from moving the process's working directory.
    flags |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
    if (options.directory) flags |= FOS_PICKFOLDERS;
    dialog->SetOptions(flags);
    dialog->SetTitle(options.directory ? L"选择文件夹" : L"选择文件");
    // One entry per filter: "*.png;*.jpg" (the dialog ignores case).
    std::vector<std::wstring> names;
    std::vector<std::wstring> specs;
    for (const auto& filter : options.filters) {
        std::wstring spec;
        for (const auto& ext : filter.extensions) spec += (spec.empty() ? L"*." : L";*.") + wide(ext);
        // A filter without extensions adds neither name nor spec, so the two lists keep matching
        // indexes.
        if (spec.empty()) continue;
        names.push_back(wide(filter.name));
        specs.push_back(std::move(spec));
    }
    std::vector<COMDLG_FILTERSPEC> types;
    // The entries borrow character pointers from names and specs, so they are built only once both
    // lists have stopped growing.
    for (std::size_t i = 0; i < names.size(); ++i) types.push_back({names[i].c_str(), specs[i].c_str()});
    if (!types.empty() && !options.directory) dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());

    const HRESULT shown = dialog->Show(owner);
    // A cancel arrives as a failing HRESULT, so it is picked out before checked would make it an
    // error.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::vector<std::string>>();
    if (auto ok = checked(shown, "file dialog"); !ok) return std::move(ok).take_error();
    std::vector<std::string> paths;
    com_ptr<IShellItemArray> items;
    if (SUCCEEDED(dialog->GetResults(items.put())) && items) {
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            // Items that yield no path are left out, so the list may be shorter than count.
            com_ptr<IShellItem> item;
            if (SUCCEEDED(items->GetItemAt(i, item.put())))
                if (auto path = file_system_path(item.get())) paths.push_back(std::move(*path));
        }
    }
    return std::optional<std::vector<std::string>>(std::move(paths));
}

}  // namespace korvel::shell::win32
