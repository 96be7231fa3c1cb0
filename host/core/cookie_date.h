#pragma once
// RFC 6265 §5.1.1 cookie-date parsing.
#include <optional>
#include <string>
#include <string_view>

#include "core/cookie_jar.h"

namespace korvel::cookies {

// The UTC time a cookie-date names, or none when the text is not a cookie-date.
std::optional<time_point> parse_cookie_date(std::string_view text);

// RFC 7231 IMF-fixdate, e.g. "Thu, 01 Jan 1970 00:00:00 GMT".
std::string format_http_date(time_point t);

}  // namespace korvel::cookies
