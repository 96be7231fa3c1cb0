#include "commands/fetch_remote_asset.h"

#include "commands_fixture.h"

namespace korvel::testing {
namespace {

using nlohmann::json;

std::string error_of(const result<json>& r) { return r ? "<answered " + r->dump() + ">" : r.error_text(); }

class AssetTest : public CommandsTest {
protected:
    result<json> fetch(const std::string& url) { return call("fetch_remote_asset", {{"url", url}}); }
};

TEST_F(AssetTest, ServiceNamesAreFetchedFromTheOrigin) {
    const std::string port = std::to_string(server.port());
    const std::pair<std::string, std::string> cases[] = {
        {"/i.png?hex=89504e47", "/i.png?hex=89504e47&rid=03593"},
        {"https://zentiro.localhost:" + port + "/i.png?rid=5&hex=00", "/i.png?hex=00&rid=03593"},
        {"http://www.zentiro.localhost:" + port + "/i.png?hex=ff", "/i.png?hex=ff&rid=03593"},
    };
    for (const auto& [asked, path] : cases) {
        auto answer = fetch(asked);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ((*answer)["finalUrl"], server.url(path));
        EXPECT_EQ(server.requests().back()["host"], "exchange.localhost:" + port);
        EXPECT_EQ(server.requests().back()["headers"]["accept"],
                  "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
    }
    auto png = fetch("/i.png?hex=89504e47&ctype=image/png;%20q=1");
    EXPECT_EQ(png.value(), json({{"status", 200},
                                 {"ok", true},
                                 {"finalUrl", server.url("/i.png?hex=89504e47&ctype=image%2Fpng%3B+q%3D1&rid=03593")},
                                 {"contentType", "image/png"},
                                 {"dataUrl", "data:image/png;base64,iVBORw=="}}));
}

TEST_F(AssetTest, RefusedUrlsMakeNoRequest) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://other.localhost/i.png", "Only " + server.origin() + " asset requests are allowed"},
        {"ftp://zentiro.localhost/i.png", "Only " + server.origin() + " asset requests are allowed"},
        {"/a\\b.png", "Backslashes are not allowed in asset URLs"},
        {"i.png", "Invalid asset URL: relative URL without a base"},
    };
    for (const auto& [asked, expected] : cases) EXPECT_EQ(error_of(fetch(asked)), expected);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AssetTest, RedirectRules) {
    auto five = fetch("/r?hop=5&bytes=3");
    ASSERT_TRUE(five.ok()) << five.error_text();
    EXPECT_EQ((*five)["finalUrl"], server.url("/r?hop=0&bytes=3&rid=03593"));
    EXPECT_EQ((*five)["dataUrl"], "data:image/png;base64,iYmJ");

    EXPECT_EQ(error_of(fetch("/r?hop=6")), "Asset redirect limit exceeded for " + server.url("/r?hop=1&rid=03593"));
    EXPECT_EQ(error_of(fetch("/r?hop=1&off=1")),
              "Asset redirect target is not allowed for " + server.url("/r?hop=1&off=1&rid=03593"));
    EXPECT_EQ(error_of(fetch("/n?status=304")),
              "Asset redirect is missing a location for " + server.url("/n?status=304&rid=03593"));
    EXPECT_EQ(error_of(fetch("/n?status=302&location=/%C3%A9")),
              "Asset redirect is missing a location for " + server.url("/n?status=302&location=%2F%C3%A9&rid=03593"));
    EXPECT_EQ(error_of(fetch("/n?status=302&location=/a%5Cb")), "Backslashes are not allowed in backend redirect URLs");
}

// Both commands follow redirects through one follower; only what ends a chain differs. A 3xx
// without a location after the last allowed hop is no redirect, so the limit does not apply.
TEST_F(AssetTest, OneRedirectFollowerForPagesAndImages) {
    struct row {
        const char* command;
        const char* path;
        std::string outcome;  // the error text, or "status N" for an answer
    };
    const auto end_of_five = server.url("/r?hop=0&laststatus=304&rid=03593");
    const row rows[] = {
        {"backend_request", "/r?hop=5&laststatus=304", "status 304"},
        {"fetch_remote_asset", "/r?hop=5&laststatus=304", "Asset redirect is missing a location for " + end_of_five},
        {"backend_request", "/r?hop=6", "Backend redirect limit exceeded for " + server.url("/r?hop=1&rid=03593")},
        {"fetch_remote_asset", "/r?hop=6", "Asset redirect limit exceeded for " + server.url("/r?hop=1&rid=03593")},
        {"backend_request", "/r?hop=1&off=1", "status 302"},
        {"fetch_remote_asset", "/r?hop=1&off=1",
         "Asset redirect target is not allowed for " + server.url("/r?hop=1&off=1&rid=03593")},
    };
    for (const auto& r : rows) {
        auto answer = std::string(r.command) == "fetch_remote_asset" ? fetch(r.path) : request("GET", r.path);
        const std::string outcome = answer ? "status " + (*answer)["status"].dump() : answer.error_text();
        EXPECT_EQ(outcome, r.outcome) << r.command << " " << r.path;
    }
}

TEST_F(AssetTest, MediaTypeBodyAndSizeCap) {
    struct asset_case {
        const char* path;
        int status;
        const char* data_url;
    };
    const asset_case cases[] = {
        {"/a?hex=&ctype=image/gif", 200, "data:image/gif;base64,"},
        {"/a?hex=ff&ctype=IMAGE/PNG", 200, "data:application/octet-stream;base64,/w=="},
        {"/a?hex=fbff&ctype=none", 200, "data:application/octet-stream;base64,+/8="},
        {"/a?status=404&text=%3Cp%3Eno%3C/p%3E&ctype=text/html", 404,
         "data:application/octet-stream;base64,PHA+bm88L3A+"},
    };
    for (const auto& c : cases) {
        auto answer = fetch(c.path);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ((*answer)["status"], c.status) << c.path;
        EXPECT_EQ((*answer)["ok"], c.status == 200) << c.path;
        EXPECT_EQ((*answer)["dataUrl"], c.data_url) << c.path;
    }
    auto at_cap = fetch("/big?bytes=5242880");
    ASSERT_TRUE(at_cap.ok()) << at_cap.error_text();
    EXPECT_EQ((*at_cap)["dataUrl"].get<std::string>().size(), std::string("data:image/png;base64,").size() + 6990508);
    EXPECT_EQ(error_of(fetch("/big?bytes=5242881")), "Asset response exceeds 5 MB");
}

TEST_F(AssetTest, TimeOuts) {
    start_session(std::chrono::milliseconds(700));
    std::string stalled = error_of(fetch("/a?stall=3000"));
    EXPECT_EQ(stalled.rfind("Asset request failed for " + server.url("/a?stall=3000&rid=03593") + ": ", 0), 0u)
        << stalled;
    std::string slow = error_of(fetch("/a?slow=3000&bytes=10"));
    EXPECT_EQ(slow.rfind("Failed to read asset response: ", 0), 0u) << slow;
}

TEST(Base64, StandardAlphabetWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
}

}  // namespace
}  // namespace korvel::testing
