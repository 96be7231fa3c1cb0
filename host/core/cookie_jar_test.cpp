#include "core/cookie_jar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/cookie_date.h"

namespace korvel::cookies {
namespace {

using std::chrono::seconds;

constexpr time_point start = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};

struct fake_clock {
    std::shared_ptr<std::atomic<std::int64_t>> offset = std::make_shared<std::atomic<std::int64_t>>(0);
    clock fn() const {
        return [o = offset] { return start + seconds{o->load()}; };
    }
    void advance(std::int64_t s) const { *offset += s; }
};

request_target at(std::string scheme, std::string host, std::string path = "/") {
    return request_target{std::move(scheme), std::move(host), std::move(path)};
}

struct scenario {
    const char* name;
    std::vector<std::pair<std::string, request_target>> received;
    request_target to;
    std::string expected;
};

// Each row stores Set-Cookie values in order (one second apart) and reads the
// Cookie header for one request.
TEST(CookieJar, StoresAndRetrievesByRfc6265Rules) {
    const request_target home = at("http", "home.example.org", "/");
    const std::vector<scenario> rows = {
        {"host-only cookie stays on its host", {{"a=1", home}}, at("http", "sub.home.example.org"), ""},
        {"domain cookie reaches subdomains",
         {{"a=1; Domain=.Example.ORG", home}},
         at("http", "sub.example.org"),
         "a=1"},
        {"domain that does not match the host is refused",
         {{"a=1; Domain=other.org", home}, {"b=1; Domain=sub.home.example.org", home}},
         at("http", "sub.home.example.org"),
         ""},
        {"domain of an IP host matches only itself",
         {{"a=1; Domain=0.0.1", at("http", "10.0.0.1")}, {"b=1; Domain=10.0.0.1", at("http", "10.0.0.1")}},
         at("http", "10.0.0.1"),
         "b=1"},
        {"default path is the request path up to its last slash",
         {{"a=1", at("http", "home.example.org", "/docs/zh/page")}},
         at("http", "home.example.org", "/docs/zh/other"),
         "a=1"},
        {"default path does not reach the parent folder",
         {{"a=1", at("http", "home.example.org", "/docs/zh/page")}},
         at("http", "home.example.org", "/docs/zhx"),
         ""},
        {"path match needs a slash boundary",
         {{"a=1; Path=/zh", home}, {"b=1; Path=/zh/", home}},
         at("http", "home.example.org", "/zhx"),
         ""},
        {"secure cookie only over https", {{"a=1; Secure", home}, {"b=1", home}}, home, "b=1"},
        {"secure cookie sent over https", {{"a=1; Secure", home}}, at("https", "home.example.org"), "a=1"},
        {"Max-Age wins over a past Expires",
         {{"a=1; Max-Age=100; Expires=Thu, 01 Jan 1970 00:00:00 GMT", home}},
         home,
         "a=1"},
        {"Max-Age=0 wins over a future Expires",
         {{"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0", home}},
         home,
         ""},
        {"an expired cookie removes the stored one of same name, domain and path",
         {{"a=1; Path=/", home}, {"a=1; Path=/x", home}, {"a=; Max-Age=0; Path=/", home}},
         at("http", "home.example.org", "/x/y"),
         "a=1"},
        {"longer paths first, then earlier creation",
         {{"a=1", home}, {"b=1; Path=/x", home}, {"c=1", home}},
         at("http", "home.example.org", "/x/y"),
         "b=1; a=1; c=1"},
        {"a replacement keeps the creation time of the cookie it replaces",
         {{"a=1", home}, {"b=1", home}, {"a=2", home}},
         home,
         "a=2; b=1"},
        {"a huge Max-Age is clamped, not overflowed", {{"a=1; Max-Age=99999999999999999999999", home}}, home, "a=1"},
    };
    for (const auto& row : rows) {
        fake_clock time;
        cookie_jar jar(time.fn());
        for (const auto& [value, from] : row.received) {
            jar.store(value, from);
            time.advance(1);
        }
        EXPECT_EQ(jar.cookie_header(row.to), row.expected) << row.name;
    }
}

TEST(CookieJar, ReportsIgnoredValues) {
    cookie_jar jar;
    const request_target home = at("http", "home.example.org");
    EXPECT_FALSE(jar.store("novalue", home));
    EXPECT_FALSE(jar.store("=1", home));
    EXPECT_FALSE(jar.store("a=1; Domain=example.com", home));
    EXPECT_TRUE(jar.store("a=1; Domain=example.org", home));
}

TEST(CookieJar, KeepsAttributesOfTheStoredCookie) {
    fake_clock time;
    cookie_jar jar(time.fn());
    jar.store("sid=abc; Domain=example.org; Path=/app; Secure; HttpOnly; Max-Age=60",
              at("https", "home.example.org", "/app/x"));
    auto all = jar.all();
    ASSERT_EQ(all.size(), 1u);
    const cookie& c = all.front();
    EXPECT_EQ(c.domain, "example.org");
    EXPECT_FALSE(c.host_only);
    EXPECT_EQ(c.path, "/app");
    EXPECT_TRUE(c.secure);
    EXPECT_TRUE(c.http_only);
    ASSERT_TRUE(c.expiry.has_value());
    EXPECT_EQ(*c.expiry, start + seconds{60});
}

TEST(CookieJar, DropsCookiesOnceTheirTimeHasPassed) {
    fake_clock time;
    cookie_jar jar(time.fn());
    const request_target home = at("http", "home.example.org");
    jar.store("short=1; Max-Age=10", home);
    jar.store("dated=1; Expires=" + format_http_date(start + seconds{20}), home);
    jar.store("session=1", home);
    EXPECT_EQ(jar.cookie_header(home), "short=1; dated=1; session=1");
    time.advance(10);
    EXPECT_EQ(jar.cookie_header(home), "dated=1; session=1");
    time.advance(10);
    EXPECT_EQ(jar.cookie_header(home), "session=1");
    jar.store("other=1", home);
    EXPECT_EQ(jar.all().size(), 2u);
}

// Readers must see each store whole: a cookie is either absent or has its full value.
TEST(CookieJar, ConcurrentStoresAndReadsAreAtomic) {
    cookie_jar jar;
    const request_target home = at("https", "home.example.org");
    constexpr int writers = 4, per_writer = 200;
    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0};
    std::thread reader([&] {
        while (!done) {
            for (const cookie& c : jar.cookies_for(home)) {
                if (c.value != c.name + "-value") ++bad_reads;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < per_writer; ++i) {
                std::string name = "c" + std::to_string(w) + "_" + std::to_string(i % 50);
                jar.store(name + "=" + name + "-value", home);
            }
        });
    }
    for (auto& t : threads) t.join();
    done = true;
    reader.join();
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(jar.all().size(), static_cast<std::size_t>(writers * 50));
}

}  // namespace
}  // namespace korvel::cookies
