#pragma once
// The host state every backend command reads: the service settings, the HTTP client and
// the cookie session (jar + cookie file). Created once at start-up, shared read-only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/http_client.h"
#include "core/cookie_file.h"
#include "core/result.h"
#include "core/settings.h"
#include "core/url.h"

namespace korvel {

// Told to the page when the data folder is open to others, so the session is not kept there.
inline constexpr std::string_view memory_only_session_notice =
    "数据文件夹无法设为仅本人可访问，登录状态不会保存到磁盘：本次以未登录状态开始，关闭程序后需要重新登录。";

struct backend_session_options {
    // The product uses the default; tests shorten it to reach the time-out path quickly.
    std::chrono::milliseconds timeout{30000};
    // Environment reader for the proxy variables; the process environment when empty.
    std::function<const char*(const char*)> env;
};

class backend_session {
public:
    backend_session(service_settings settings, url::url origin, std::shared_ptr<http_client> client,
                    std::unique_ptr<cookies::cookie_session> cookies, std::string storage_notice = {});

    const service_settings& settings() const { return settings_; }
    const url::url& origin() const { return origin_; }
    const http_client& client() const { return *client_; }
    const cookies::cookie_session& cookies() const { return *cookies_; }
    // Why the session is kept in memory only, for the page; empty when the cookie file is used.
    const std::string& storage_notice() const { return storage_notice_; }

    using executor = std::function<void(std::function<void()>)>;

    // One request with the jar attached: the Cookie header comes from the jar, and the
    // answer's Set-Cookie values go into the jar and the cookie file before `done` runs.
    // Both only while the cookie session is still in `generation` (read when the command's
    // first request went out): once it was cleared, the request goes without cookies and its
    // answer stores none. `post` moves that work and `done` off the client's I/O thread.
    void exchange(http_request request, const url::url& target, std::uint64_t generation, const executor& post,
                  http_done done) const;

    // Expires the origin's cookies and deletes the cookie file (sign-out, reset).
    void clear_cookies() const;

private:
    // A cookie file failure goes to standard error once, not again while the same one repeats
    // on every answer; the commands answer as they would without it.
    void report_cookie_file(const result<void>& outcome) const;

    service_settings settings_;
    url::url origin_;
    std::shared_ptr<http_client> client_;
    std::unique_ptr<cookies::cookie_session> cookies_;
    std::string storage_notice_;
    mutable std::mutex report_lock_;
    mutable std::string last_report_;
};

// Loads the cookie file from `data_dir` into a new jar and builds the client. Fails with
// "failed to build backend HTTP client". When `data_dir` exists but others may reach it, the
// file is neither read nor written: the session starts signed out and lives in memory only.
result<std::shared_ptr<backend_session>> create_backend_session(const service_settings& settings,
                                                                const std::filesystem::path& data_dir,
                                                                backend_session_options options = {});

}  // namespace korvel
