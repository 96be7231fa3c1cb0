/*
 * Checks the URL parser, the setters, the form codec and the domain conversion by comparing
 * serialised text with literal expectations. Where a test walks a table, each failure message
 * carries the row's input, so a bad row can be found without a debugger. Tests that start from a
 * valid URL get it from one shared helper, which records a failure and lets the test go on. The
 * last test runs the parser on several threads and reads the tallies only after joining them.
 */
#include "core/url.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace korvel::url {
namespace {

// Uses EXPECT because ASSERT needs a function returning void. After a failed parse the caller gets
// a default url, so later mismatches in the same test may just echo this first failure.
url parse_ok(std::string_view text) {
    auto parsed = url::parse(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error_text());
    return parsed.ok() ? std::move(parsed).value() : url{};
}

struct error_case {
    const char* input;
    const char* base;  // nullptr: no base
    const char* error;
};

TEST(UrlParse, FailuresCarryShortTexts) {
    const error_case cases[] = {
        {"", nullptr, "relative URL without a base"},
        {"zh/", nullptr, "relative URL without a base"},
        {"/zh/", nullptr, "relative URL without a base"},
        {"x", "mailto:someone", "relative URL without a base"},
        {"http://[::1/", nullptr, "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
        {"http://h:65536/", nullptr, "invalid port"},
        {"http://h:8o/", nullptr, "invalid port"},
        {"http://a b/", nullptr, "invalid host"},
        {"https://\u200d.example/", nullptr, "invalid host"},
        {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
        {"http://u@/", nullptr, "missing host"},
        {"https:///", nullptr, "missing host"},
    };
    for (const auto& c : cases) {
        // Owns the base while the parse call below borrows it by pointer; left empty, it turns
        // into a null pointer.
        std::optional<url> base;
        if (c.base) base = parse_ok(c.base);
        auto parsed = url::parse(c.input, base ? &*base : nullptr);
        // The streamed href is evaluated only if the assertion fails, which is exactly when there
        // is a parsed value to read.
        ASSERT_FALSE(parsed.ok()) << c.input << " parsed as " << parsed->href();
        EXPECT_EQ(parsed.error_text(), c.error) << c.input;
    }
}

// The last segment of the base path is dropped before joining, so "x" on /zh/a gives /zh/x and
// "../x" climbs to /x. A lone query keeps the whole path, and the fragment of the base is never
// inherited. A reference starting with two slashes keeps just the scheme, so port 8443 goes away
// with the old host.
TEST(UrlParse, ResolvesReferencesAgainstABase) {
    const url base = parse_ok("https://svc.example:8443/zh/a?q=1#f");
    const std::pair<const char*, const char*> cases[] = {
        {"/x", "https://svc.example:8443/x"},
        {"x", "https://svc.example:8443/zh/x"},
        {"../x?y=2", "https://svc.example:8443/x?y=2"},
        {"?z", "https://svc.example:8443/zh/a?z"},
        {"//other.example/p", "https://other.example/p"},
        {"http://Bücher.de:80/", "http://xn--bcher-kva.de/"},
    };
    for (const auto& [input, href] : cases) {
        auto parsed = url::parse(input, &base);
        ASSERT_TRUE(parsed.ok()) << input;
        EXPECT_EQ(parsed->href(), href) << input;
    }
}

struct setter_case {
    const char* href;
    // A pointer to member lets rows for different setters share one loop.
    bool (url::*setter)(std::string_view);
    const char* value;
    // The expected return value, which is not the same as a change: setting https on an https URL
    // returns true and leaves the href as it was.
    bool took;
    const char* href_after;
};

// Default ports follow the scheme: https with port 80 loses the port on becoming http, as 80 is
// then the default. Port 443 on https is already gone after parsing, so it does not reappear under
// http. A port value is read up to its first non-digit, so "8080x" gives 8080 while "x" has no
// digits and is refused.
TEST(UrlSetters, ReportWhetherTheUrlTookTheValue) {
    const setter_case cases[] = {
        // Scheme changes across special / non-special, or into file with credentials, are refused.
        {"http://svc.example/p", &url::set_protocol, "https", true, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_protocol, "https", true, "https://svc.example/p"},
        {"https://svc.example:443/p", &url::set_protocol, "http:", true, "http://svc.example/p"},
        {"https://svc.example:80/p", &url::set_protocol, "http", true, "http://svc.example/p"},
        {"https://svc.example/p", &url::set_protocol, "foo", false, "https://svc.example/p"},
        {"foo://svc.example/p", &url::set_protocol, "https", false, "foo://svc.example/p"},
        {"https://u@svc.example/p", &url::set_protocol, "file", false, "https://u@svc.example/p"},
        {"https://svc.example/p", &url::set_protocol, "1x", false, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_protocol, "", false, "https://svc.example/p"},
        // A hostname that is already there is still taken (a redirect may already point at the origin).
        {"https://svc.example/p", &url::set_hostname, "svc.example", true, "https://svc.example/p"},
        {"https://www.svc.example:8443/p", &url::set_hostname, "svc.example", true, "https://svc.example:8443/p"},
        {"https://svc.example/p", &url::set_hostname, "", false, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_hostname, "a b", false, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_hostname, "x.example:8080", false, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_hostname, "[::1", false, "https://svc.example/p"},
        {"mailto:someone", &url::set_hostname, "svc.example", false, "mailto:someone"},
        {"https://svc.example/p", &url::set_host, "x.example:8080", true, "https://x.example:8080/p"},
        // The host is set even when the port that follows it is out of range.
        {"https://svc.example/p", &url::set_host, "x.example:65536", true, "https://x.example/p"},
        {"https://svc.example/p", &url::set_port, "8080x", true, "https://svc.example:8080/p"},
        {"https://svc.example:8080/p", &url::set_port, "443", true, "https://svc.example/p"},
        {"https://svc.example/p", &url::set_port, "x", false, "https://svc.example/p"},
        {"file:///p", &url::set_port, "8080", false, "file:///p"},
    };
    for (const auto& c : cases) {
        // Setters change the object, so each row parses its own. The href is compared for refused
        // values too, which proves that a refusal leaves the URL untouched.
        url u = parse_ok(c.href);
        EXPECT_EQ((u.*c.setter)(c.value), c.took) << c.href << " <- " << c.value;
        EXPECT_EQ(u.href(), c.href_after) << c.href << " <- " << c.value;
    }
}

TEST(UrlSetters, SetQueryReplacesOrRemovesTheEncodedQuery) {
    url u = parse_ok("https://svc.example/p?rid=7#top");
    u.set_query("meth=post&rid=03593");
    EXPECT_EQ(u.href(), "https://svc.example/p?meth=post&rid=03593#top");
    EXPECT_EQ(u.search(), "?meth=post&rid=03593");
    // No value removes the query together with its question mark, whereas the empty string set
    // further down keeps a bare "?" in the href. The search text cannot show that difference, so
    // the href is checked as well.
    u.set_query(std::nullopt);
    EXPECT_EQ(u.href(), "https://svc.example/p#top");
    EXPECT_FALSE(u.query().has_value());
    u.set_query(std::string());
    EXPECT_EQ(u.href(), "https://svc.example/p?#top");
    EXPECT_EQ(u.search(), "");
}

TEST(FormUrlencoded, ParsesPairsWithPlusAndPercentDecoding) {
    const form_pairs expected = {{"a", ""}, {"b", "1 2"}, {"", "x"}, {"c", "=d"}, {"\xE4\xBD\xA0", "\xEF\xBF\xBD"}};
    // Empty pieces between or after ampersands yield no pair. A piece splits at its first "=", so
    // "c==d" has the value "=d", and a piece without one gets an empty value. The byte FF is not
    // valid UTF-8 and decodes to U+FFFD.
    EXPECT_EQ(parse_form_urlencoded("a&b=1+2&&=x&c==d&%E4%BD%A0=%FF&"), expected);
    EXPECT_TRUE(parse_form_urlencoded("").empty());
}

// Parsing and serialising again is not the identity. A percent sign without two hex digits stays
// literal and is then escaped, so "%zz=%2" becomes "%25zz=%252". Both "%20" and "+" mean a space
// and come back as "+".
TEST(FormUrlencoded, RoundTripNormalisesTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a="},
        {"q=%20", "q=+"},
        {"q=a+b", "q=a+b"},
        {"meth=post&yid=1&rid=7", "meth=post&yid=1&rid=7"},
        {"*-._~!'()=1", "*-._%7E%21%27%28%29=1"},
        {"%zz=%2", "%25zz=%252"},
        {"n=%E4%BD%A0&m=%ff", "n=%E4%BD%A0&m=%EF%BF%BD"},
        {"k=a/b?c#d&e", "k=a%2Fb%3Fc%23d&e="},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(serialize_form_urlencoded(parse_form_urlencoded(input)), expected) << input;
}

TEST(DomainToAscii, MapsOrRefusesDomains) {
    // A null expectation means the domain must be refused. Some literals are split after a hex
    // escape because C++ takes every hex digit that follows into the escape, so the "c" of "cher"
    // would be swallowed.
    const std::pair<const char*, const char*> cases[] = {
        {"SVC.Example", "svc.example"},
        {"xn--a", "xn--a"},  // ASCII labels are not validated
        {"B\xC3\xBC"
         "cher.de",
         "xn--bcher-kva.de"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},  // nontransitional: sharp s kept
        {"-x.\xC3\x9F", "-x.xn--zca"},       // no hyphen checks
        {"\xE2\x80\x8D.example", nullptr},   // ZWJ fails CheckJoiners
        {"\xD9\x8A"
         "a",
         nullptr},              // CheckBidi
        {"\xC2\xAD", nullptr},  // maps to the empty string
    };
    for (const auto& [input, expected] : cases) {
        auto out = domain_to_ascii(input);
        if (expected) {
            ASSERT_TRUE(out.ok()) << input;
            EXPECT_EQ(out.value(), expected);
        } else {
            EXPECT_FALSE(out.ok()) << input << " gave " << out.value();
        }
    }
}

TEST(UrlParse, ConcurrentInternationalHostsAgree) {
    // Commands parse URLs on several workers at once; the shared UTS #46 instance must cope.
    std::vector<std::thread> workers;
    // One counter per worker: the threads write to different elements, so no lock is needed as
    // long as the vector is not resized while they run.
    std::vector<int> mismatches(4, 0);
    for (int w = 0; w < 4; ++w) {
        // The index is captured by value because the loop variable moves on while the thread runs.
        workers.emplace_back([w, &mismatches] {
            for (int i = 0; i < 200; ++i) {
                auto parsed = url::parse(
                    "https://B\xC3\xBC"
                    "cher.de/?x=" +
                    std::to_string(i));
                if (!parsed || parsed->hostname() != "xn--bcher-kva.de") ++mismatches[w];
            }
        });
    }
    // Joining first makes the counters complete and visible to this thread before they are read.
    for (auto& t : workers) t.join();
    for (int w = 0; w < 4; ++w) EXPECT_EQ(mismatches[w], 0) << "worker " << w;
}

}  // namespace
}  // namespace korvel::url
