#pragma once
// RFC 6265 §5.2: the Set-Cookie header parsing algorithm.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cookie_jar.h"

namespace korvel::cookies {

// A Set-Cookie value as §5.2 reads it; for each attribute, the last valid one.
struct set_cookie {
    std::string name;
    std::string value;
    std::optional<time_point> expires;
    std::optional<std::int64_t> max_age;  // seconds; may be zero or negative
    std::optional<std::string> domain;    // lower-case, leading "." removed, none means host-only
    std::optional<std::string> path;      // none when absent or not starting with "/"
    bool secure = false;
    bool http_only = false;
};

// None when the value is ignored entirely (no "=" in the name-value pair, or an
// empty name).
std::optional<set_cookie> parse_set_cookie(std::string_view text);

// RFC 6265 §5.1.4: the default cookie path of a request path.
std::string default_cookie_path(std::string_view request_path);

}  // namespace korvel::cookies
