#pragma once
// What the window does when the engine's web process ends under the page: reload it once,
// telling the page so it can say what happened, or stop when the last restart was recent.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// A web process that ends again within this time of a restart is not restarted again.
inline constexpr std::chrono::seconds page_restart_window{60};

// The query pair the reloaded page finds in its address.
inline constexpr std::string_view page_restarted_pair = "restarted=1";

// Shown in the window instead of the page when restarting stops.
inline constexpr std::string_view page_restart_gave_up_text =
    "页面进程在重新载入后不久再次意外结束，已停止自动重新载入。请关闭 Korvel 后重新打开；登录状态已保存，不会丢失。";

class page_restart_rule {
public:
    // True to reload the page after its web process ended at `now`; false to give up.
    bool should_restart(std::chrono::steady_clock::time_point now);

private:
    std::optional<std::chrono::steady_clock::time_point> last_restart_;
};

// `entry_url` with the restarted pair added to its query (kept once, before any fragment).
std::string restarted_entry_url(std::string_view entry_url);

}  // namespace korvel::shell
