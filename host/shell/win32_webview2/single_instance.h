#pragma once
// One copy per user session: a named mutex says whether another runs; the second copy hands
// its arguments to the first copy's window (WM_COPYDATA) and exits.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace korvel::shell::win32 {

// The main window's class: unique to the product, so the second copy finds it by name.
std::wstring main_window_class(const std::string& app_id);

class single_instance {
public:
    single_instance() = default;
    single_instance(const single_instance&) = delete;
    single_instance& operator=(const single_instance&) = delete;
    ~single_instance();

    // True when another copy runs and was handed the request.
    result<bool> hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args);

    // The main window's WM_COPYDATA: true (and the second launch handled) when it is ours.
    bool on_copy_data(const COPYDATASTRUCT& data, const std::function<void()>& on_second_launch) const;

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace korvel::shell::win32
