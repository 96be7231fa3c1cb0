/*
 * Checks the request rules mainly through tables that pair an input with the exact URL, header
 * list or error text expected. Cases share one set of example settings, in which the origin's host
 * differs from the two other service names, so moving a URL onto the origin shows in the result.
 * Successes and failures are mostly reduced to a single string and compared in one place, which
 * makes the error wording part of what is tested.
 */
#include "core/request_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel {
namespace {

// The origin has no trailing slash, because the resolvers append text that brings its own, and the
// default referer is expected in exactly this form.
service_settings test_settings() {
    service_settings s;
    s.origin = "https://exchange.example";
    s.bare_domain = "zentiro.example";
    s.www_host = "www.zentiro.example";
    s.referral_name = "rid";
    s.referral_value = "03593";
    return s;
}

// Shared by the backend and asset tables, whose resolvers both return either a URL or an error.
struct url_case {
    const char* input;
    const char* expected;  // the resolved href, or the exact error text
    // Checked apart from the text, so that a success and a failure cannot be confused by comparing
    // strings alone.
    bool ok;
};

// Covers the three accepted forms of input, the rewriting of the query, and the refusals.
TEST(ResolveBackendUrl, MapsChecksAndAddsReferral) {
    // In "/x?rid=1&a&b=%20c&rid=2#top" both rid pairs go, "a" gains its equals sign, the encoded
    // space becomes a plus, and the new pair lands before the fragment. An explicit port is kept,
    // since only scheme and host are compared. An "@" with nothing before it leaves user name and
    // password empty and is accepted, and an "@" after the first slash belongs to the path.
    const url_case cases[] = {
        {"/zh/", "https://exchange.example/zh/?rid=03593", true},
        {"/__backend__/zh/", "https://exchange.example/zh/?rid=03593", true},
        {"/__backend__", "https://exchange.example/__backend__?rid=03593", true},
        {"/x?meth=post&yid=1&rid=7", "https://exchange.example/x?meth=post&yid=1&rid=03593", true},
        {"/x?rid=1&a&b=%20c&rid=2#top", "https://exchange.example/x?a=&b=+c&rid=03593#top", true},
        {"/x?q=%E4%B8%AD+%2A", "https://exchange.example/x?q=%E4%B8%AD+*&rid=03593", true},
        {"https://EXCHANGE.example:9443/p", "https://exchange.example:9443/p?rid=03593", true},
        {"https://www.zentiro.example/", "Only https://exchange.example requests are allowed", false},
        {"https://zentiro.example/", "Only https://exchange.example requests are allowed", false},
        {"http://exchange.example/", "Only https://exchange.example requests are allowed", false},
        {"https://exchange.example.evil/", "Only https://exchange.example requests are allowed", false},
        // User info would go out as the page's own Basic credentials.
        {"https://u:p@exchange.example/x", "Only https://exchange.example requests are allowed", false},
        {"https://u@exchange.example/x", "Only https://exchange.example requests are allowed", false},
        {"https://:p@exchange.example:9443/", "Only https://exchange.example requests are allowed", false},
        {"https://@exchange.example/x", "https://exchange.example/x?rid=03593", true},
        {"/@other.example/", "https://exchange.example/@other.example/?rid=03593", true},
        {"", "Invalid backend URL: relative URL without a base", false},
        {"zh/", "Invalid backend URL: relative URL without a base", false},
        {"/a\\b", "Backslashes are not allowed in backend URLs", false},
        {"https://exchange.example\\@other.example/", "Backslashes are not allowed in backend URLs", false},
    };
    const auto settings = test_settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto got = resolve_backend_url(c.input, settings);
        // A mismatch here ends the whole test, not just this row; the streamed text shows what the
        // resolver returned instead.
        ASSERT_EQ(got.ok(), c.ok) << (got ? got->href() : got.error_text());
        EXPECT_EQ(got ? got->href() : got.error_text(), c.expected);
    }
}

// Tells apart the followed, ignored and refused locations, all resolved against the same current
// page.
TEST(ResolveRedirectTarget, FollowsOnlyServiceNamesOntoTheOrigin) {
    struct redirect_case {
        const char* location;
        const char* expected;  // followed href, "stay", or the error text
    };
    const redirect_case cases[] = {
        {"/next", "https://exchange.example/next?rid=03593"},
        {"next?x=1&rid=4", "https://exchange.example/dir/next?x=1&rid=03593"},
        {"http://zentiro.example/p", "https://exchange.example/p?rid=03593"},
        {"https://www.zentiro.example:8443/p#f", "https://exchange.example:8443/p?rid=03593#f"},
        {"http://exchange.example/p", "https://exchange.example/p?rid=03593"},
        {"https://other.example/p", "stay"},
        {"https://sub.zentiro.example/p", "stay"},
        {"ftp://exchange.example/p", "stay"},
        {"mailto:someone@exchange.example", "stay"},
        {"/a\\b", "Backslashes are not allowed in backend redirect URLs"},
    };
    const auto settings = test_settings();
    // The path has a directory, so the relative "next" case shows that resolution starts from
    // "/dir/" and not from the root.
    auto current = url::url::parse("https://exchange.example/dir/start?rid=03593");
    ASSERT_TRUE(current.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        auto got = resolve_redirect_target(*current, c.location, settings);
        // The error is tested first because the result may be dereferenced only on success, and
        // next is read only once the kind is known to be follow.
        std::string outcome = !got                                          ? got.error_text()
                              : got->kind == redirect_target::outcome::stay ? "stay"
                                                                            : got->next->href();
        EXPECT_EQ(outcome, c.expected);
    }
    // The bracket of the IPv6 host is never closed, so parsing fails. Only the start of the
    // message is compared, which leaves the parser's own wording free to change.
    auto bad = resolve_redirect_target(*current, "https://[::1/", settings);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error_text().rfind("Invalid backend redirect URL: ", 0), 0u) << bad.error_text();
}

// The marker keeps a missing header distinct from one that is present with an empty value.
std::string header(const header_list& headers, const std::string& name) {
    auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
    return it == headers.end() ? "<absent>" : it->second;
}

// The list is compared as a vector, so the order of the defaults is checked along with their
// values.
TEST(BuildBackendHeaders, DefaultsFillWhatTheCallerLeftOut) {
    auto headers = build_backend_headers({}, test_settings());
    ASSERT_TRUE(headers.ok());
    EXPECT_EQ(*headers, (header_list{{"accept", "application/json, text/html, */*"},
                                     {"content-type", "application/x-www-form-urlencoded; charset=UTF-8"},
                                     {"x-requested-with", "XMLHttpRequest"},
                                     {"referer", "https://exchange.example"}}));
}

// Mixed-case names show that matching happens after lower-casing, both for the dropped headers and
// for the replaced defaults.
TEST(BuildBackendHeaders, CallerHeadersReplaceDefaultsAndForbiddenOnesAreDropped) {
    // The tab and the non-ASCII letter are values that must pass, and the empty value must be kept
    // rather than treated as missing.
    header_list caller{{"Cookie", "a=1"},         {"Content-Length", "5"},
                       {"HOST", "other"},         {"Origin", "https://x"},
                       {"Accept", "text/plain"},  {"Content-Type", "application/json"},
                       {"X-Requested-With", "f"}, {"Referer", "https://exchange.example/p"},
                       {"X-Note", "tab\there é"}, {"X-Empty", ""}};
    auto headers = build_backend_headers(caller, test_settings());
    ASSERT_TRUE(headers.ok()) << headers.error_text();
    // Accept stays first because its default was there from the start and is overwritten in place;
    // the others follow in the caller's order.
    EXPECT_EQ(*headers, (header_list{{"accept", "text/plain"},
                                     {"content-type", "application/json"},
                                     {"x-requested-with", "f"},
                                     {"referer", "https://exchange.example/p"},
                                     {"x-note", "tab\there é"},
                                     {"x-empty", ""}}));
    EXPECT_EQ(header(*headers, "cookie"), "<absent>");
}

TEST(BuildBackendHeaders, RefusesBadNamesAndControlBytes) {
    struct bad_case {
        header_list caller;
        const char* error;
    };
    // The error names the header as the caller spelled it, not in lower case. The value with a
    // zero byte needs its explicit length, since a plain literal would end at that byte and leave
    // a valid "a".
    const bad_case cases[] = {
        {{{"bad name", "v"}}, "Invalid header name: invalid HTTP header name"},
        {{{"", "v"}}, "Invalid header name: invalid HTTP header name"},
        {{{"x(y)", "v"}}, "Invalid header name: invalid HTTP header name"},
        {{{"X-Test", "a\nb"}}, "Invalid header value for X-Test: failed to parse header value"},
        {{{"X-Test", std::string("a\0b", 3)}}, "Invalid header value for X-Test: failed to parse header value"},
        {{{"X-Test", "a\x7f"}}, "Invalid header value for X-Test: failed to parse header value"},
    };
    for (const auto& c : cases) {
        auto got = build_backend_headers(c.caller, test_settings());
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error_text(), c.error);
    }
}

// Separates text that is not a token at all from well-formed methods that are not supported, each
// with its own message.
TEST(CheckBackendMethod, OnlyExactGetAndPost) {
    const std::pair<const char*, const char*> cases[] = {
        {"GET", "GET"},
        {"POST", "POST"},
        {"post", "Only GET and POST backend requests are supported"},
        {"PUT", "Only GET and POST backend requests are supported"},
        {"", "Invalid HTTP method: invalid HTTP method"},
        {"G T", "Invalid HTTP method: invalid HTTP method"},
    };
    for (const auto& [method, expected] : cases) {
        auto got = check_backend_method(method);
        EXPECT_EQ(got ? *got : got.error_text(), expected) << method;
    }
}

// Unlike backend URLs, assets may name any of the three service hosts over http or https and still
// end up on the origin.
TEST(ResolveAssetUrl, MovesServiceNamesOntoTheOrigin) {
    const url_case cases[] = {
        {"/img/a.png", "https://exchange.example/img/a.png?rid=03593", true},
        {"https://zentiro.example/i.png", "https://exchange.example/i.png?rid=03593", true},
        {"http://www.zentiro.example/i.png?rid=5&v=2", "https://exchange.example/i.png?v=2&rid=03593", true},
        {"http://exchange.example:8080/i.png", "https://exchange.example:8080/i.png?rid=03593", true},
        {"https://other.example/i.png", "Only https://exchange.example asset requests are allowed", false},
        {"ftp://zentiro.example/i.png", "Only https://exchange.example asset requests are allowed", false},
        {"https://u:p@zentiro.example/i.png", "Only https://exchange.example asset requests are allowed", false},
        {"https://u@exchange.example/i.png", "Only https://exchange.example asset requests are allowed", false},
        {"/a\\b.png", "Backslashes are not allowed in asset URLs", false},
        {"", "Invalid asset URL: relative URL without a base", false},
        {"img.png", "Invalid asset URL: relative URL without a base", false},
    };
    const auto settings = test_settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto got = resolve_asset_url(c.input, settings);
        ASSERT_EQ(got.ok(), c.ok);
        EXPECT_EQ(got ? got->href() : got.error_text(), c.expected);
    }
}

TEST(ContentTypeRules, VisibleAsciiAndImageMediaType) {
    using opt = std::optional<std::string>;
    EXPECT_EQ(visible_ascii_header(std::nullopt), std::nullopt);
    EXPECT_EQ(visible_ascii_header(opt("text/html;\tcharset=utf-8")), opt("text/html;\tcharset=utf-8"));
    // The two bytes encode one accented letter in UTF-8, and both lie above the accepted range;
    // the next case uses DEL, the first value past it.
    EXPECT_EQ(visible_ascii_header(opt("text/h\xC3\xA9")), std::nullopt);
    EXPECT_EQ(visible_ascii_header(opt("text/\x7f")), std::nullopt);

    // Parameters and surrounding blanks are stripped before the type is judged. The row ending in
    // byte 0x80 falls back although it starts like an image type, because the whole header is
    // rejected first.
    const std::pair<opt, const char*> types[] = {
        {opt("image/png; charset=binary"), "image/png"},
        {opt(" image/svg+xml "), "image/svg+xml"},
        {opt("image/"), "image/"},
        {opt("IMAGE/PNG"), "application/octet-stream"},
        {opt("text/html"), "application/octet-stream"},
        {opt(""), "application/octet-stream"},
        {opt("image/png\x80"), "application/octet-stream"},
        {std::nullopt, "application/octet-stream"},
    };
    for (const auto& [input, expected] : types) EXPECT_EQ(asset_media_type(input), expected) << input.value_or("-");
}

// The same page name is placed once in the path and once in a query value, and only the first may
// count as signing out.
TEST(SignOutUrl, LooksAtThePathOnly) {
    auto in_path = url::url::parse("https://exchange.example/zh/premium_site_action-logout.html?rid=03593");
    auto in_query = url::url::parse("https://exchange.example/x?next=premium_site_action-logout.html");
    // Both parses must have succeeded before the results are dereferenced below.
    ASSERT_TRUE(in_path.ok() && in_query.ok());
    EXPECT_TRUE(is_sign_out_url(*in_path));
    EXPECT_FALSE(is_sign_out_url(*in_query));
}

}  // namespace
}  // namespace korvel
