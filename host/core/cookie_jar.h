#pragma once
// RFC 6265 cookie store: storage model (§5.3) and retrieval (§5.4) behind a
// reader-writer lock, with an injectable clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rw_lock.h"
#include "core/url.h"

namespace korvel::cookies {

using time_point = std::chrono::sys_seconds;
using clock = std::function<time_point()>;

// The system clock, truncated to seconds.
time_point system_now();

// The parts of a request URL that cookies care about. `host` is the URL's
// serialised (ASCII, lower-case) host; `path` the URL's path ("/" when empty).
struct request_target {
    std::string scheme;
    std::string host;
    std::string path = "/";

    bool secure() const { return scheme == "https"; }
};

inline request_target target_of(const url::url& u) { return request_target{u.scheme(), u.hostname(), u.pathname()}; }

struct cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower-case ASCII, no leading dot
    std::string path;
    std::optional<time_point> expiry;  // none for a session cookie
    time_point creation{};
    bool host_only = true;
    bool secure = false;
    bool http_only = false;
};

class cookie_jar {
public:
    explicit cookie_jar(clock now = system_now);

    cookie_jar(const cookie_jar&) = delete;
    cookie_jar& operator=(const cookie_jar&) = delete;

    // RFC 6265 §5.2 + §5.3: stores one Set-Cookie value received over HTTP from
    // `from`. False when the jar ignores the value (unparsable, Domain not
    // matching the host, ...). An already expired cookie removes the stored one
    // of the same name, domain and path and is not kept.
    bool store(std::string_view set_cookie, const request_target& from);
    bool store(std::string_view set_cookie, const url::url& from) { return store(set_cookie, target_of(from)); }

    // RFC 6265 §5.4: the unexpired cookies an HTTP request to `to` carries,
    // longer paths first, then earlier creation first.
    std::vector<cookie> cookies_for(const request_target& to) const;

    // The Cookie header text for `to`: name=value pairs joined by "; ", or "".
    std::string cookie_header(const request_target& to) const;
    std::string cookie_header(const url::url& to) const { return cookie_header(target_of(to)); }

    // Every unexpired stored cookie, in storage order.
    std::vector<cookie> all() const;

    // Forgets every cookie, of every domain and path.
    void clear();

private:
    clock now_;
    mutable rw_lock lock_;
    std::vector<cookie> cookies_;
};

}  // namespace korvel::cookies
