/*
 * Checks which addresses may be handed to the system's opener, how mailto addresses are trimmed
 * before that, and which addresses belong to the app's origin. The tests are tables of plain
 * strings and share no state.
 */
#include <gtest/gtest.h>

#include "shell/link_policy.h"

namespace korvel::shell {
namespace {

TEST(LinkPolicy, OpenerAllowsOnlyWebMailAndPhoneSchemes) {
    // The scheme is matched whole and without regard to case, so HTTPS passes and httpx does not.
    // White space anywhere refuses the address, even after an allowed scheme.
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

TEST(LinkPolicy, MailtoKeepsOnlySubjectBodyCcAndBcc) {
    // Field names match in any case and keep their spelling, so Body=x stays. In the last row the
    // query splits at & into empty, empty, subject=hi and empty, and only subject=hi is kept. When
    // no field remains, the question mark goes too.
    const std::pair<const char*, const char*> rows[] = {
        {"https://a.example/x?attach=1", "https://a.example/x?attach=1"},
        {"tel:+8612345", "tel:+8612345"},
        {"mailto:a@b.example", "mailto:a@b.example"},
        {"mailto:a@b.example?subject=Hi%20there&body=x&cc=c@d.example&bcc=e@f.example",
         "mailto:a@b.example?subject=Hi%20there&body=x&cc=c@d.example&bcc=e@f.example"},
        {"mailto:a@b.example?attach=/etc/passwd&subject=hi", "mailto:a@b.example?subject=hi"},
        {"mailto:a@b.example?subject=hi&ATTACH=~/.ssh/id_rsa&Body=x", "mailto:a@b.example?subject=hi&Body=x"},
        {"mailto:a@b.example?%61ttach=/etc/passwd&attachment=x&to=z@evil.example&from=y", "mailto:a@b.example"},
        {"mailto:?body=x&in-reply-to=1", "mailto:?body=x"},
        {"MAILTO:a@b.example?attach=x", "MAILTO:a@b.example"},
        {"mailto:a@b.example?subject=hi#attach=x", "mailto:a@b.example?subject=hi"},
        {"mailto:a@b.example?&&subject=hi&", "mailto:a@b.example?subject=hi"},
    };
    // The marker turns a refusal into a readable mismatch instead of reading an empty optional.
    for (const auto& [url, opened] : rows) EXPECT_EQ(opener_address(url).value_or("<refused>"), opened) << url;
    for (const char* url : {"ftp://a.example/", "file:///etc/passwd", "mailto:a b@c.example"})
        EXPECT_FALSE(opener_address(url).has_value()) << url;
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
    // An empty origin matches nothing; as a mere prefix it would match every address.
    EXPECT_FALSE(is_app_url("korvel://app/", ""));
}

}  // namespace
}  // namespace korvel::shell
