#include <gtest/gtest.h>

#include "shell/link_policy.h"

namespace korvel::shell {
namespace {

TEST(LinkPolicy, OpenerAllowsOnlyWebMailAndPhoneSchemes) {
    const std::pair<const char*, bool> rows[] = {
        {"https://example.com/a?b#c", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"tel:+8612345", true},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"korvel://app/index.html", false},
        {"httpx://example.com", false},
        {"https", false},
        {"/relative/path", false},
        {"", false},
        {" https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {"1https://example.com", false},
    };
    for (const auto& [url, allowed] : rows) EXPECT_EQ(opener_allows(url), allowed) << url;
}

TEST(LinkPolicy, AppUrlMatchesTheOriginExactly) {
    const std::pair<const char*, bool> rows[] = {
        {"korvel://app", true},
        {"korvel://app/", true},
        {"korvel://app/index.html?x#y", true},
        {"korvel://app?x", true},
        {"korvel://app.evil/", false},
        {"korvel://appx/", false},
        {"korvel://ap/", false},
        {"https://app/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [url, ok] : rows) EXPECT_EQ(is_app_url(url, "korvel://app"), ok) << url;
    EXPECT_FALSE(is_app_url("korvel://app/", ""));
}

}  // namespace
}  // namespace korvel::shell
