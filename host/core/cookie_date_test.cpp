#include "core/cookie_date.h"

#include <gtest/gtest.h>

namespace korvel::cookies {
namespace {

// Cases beyond the http-state date file: range checks and calendar validity.
TEST(CookieDate, ParsesOrRejects) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Sat, 29 Feb 2020 10:00:00 GMT", "Sat, 29 Feb 2020 10:00:00 GMT"},
        {"Sun, 30 Feb 2020 10:00:00 GMT", "null"},
        {"Fri, 31 Apr 2020 10:00:00 GMT", "null"},
        {"1 Jan 1600 00:00:00", "null"},
        {"1 Jan 1601 00:00:00", "Mon, 01 Jan 1601 00:00:00 GMT"},
        {"1 Jan 69 00:00:00", "Tue, 01 Jan 2069 00:00:00 GMT"},
        {"1 Jan 70 00:00:00", "Thu, 01 Jan 1970 00:00:00 GMT"},
        {"1 Jan 2020 24:00:00", "null"},
        {"1 Jan 2020 23:60:00", "null"},
        {"32 Jan 2020 00:00:00", "null"},
        {"0 Jan 2020 00:00:00", "null"},
        {"1 January 9999 23:59:59", "Fri, 01 Jan 9999 23:59:59 GMT"},
        {"1 Jan 2020", "null"},
        {"", "null"},
    };
    for (const auto& [text, expected] : rows) {
        auto parsed = parse_cookie_date(text);
        EXPECT_EQ(parsed ? format_http_date(*parsed) : "null", expected) << text;
    }
}

}  // namespace
}  // namespace korvel::cookies
