#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include <sys/stat.h>

#include "commands_fixture.h"

namespace korvel::testing {
namespace {

using nlohmann::json;

std::string error_of(const result<json>& r) { return r ? "<answered " + r->dump() + ">" : r.error_text(); }

TEST_F(CommandsTest, PathsAreSentToTheOriginWithTheReferralPair) {
    const std::pair<const char*, const char*> cases[] = {
        {"/zh/", "/zh/?rid=03593"},
        {"/__backend__/zh/", "/zh/?rid=03593"},
        {"/x?meth=post&yid=1&rid=7", "/x?meth=post&yid=1&rid=03593"},
    };
    for (const auto& [asked, sent] : cases) {
        auto answer = request("GET", asked);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ(echoed(*answer)["path"], sent);
        EXPECT_EQ((*answer)["finalUrl"], server.url(sent));
        EXPECT_EQ((*answer)["status"], 200);
        EXPECT_EQ((*answer)["ok"], true);
    }
    EXPECT_EQ(request("GET", server.url("/abs?a")).value()["finalUrl"], server.url("/abs?a=&rid=03593"));
}

TEST_F(CommandsTest, RefusedRequestsNeverReachTheServer) {
    const std::string origin = server.origin();
    const std::pair<json, std::string> cases[] = {
        {{{"method", "GET"}, {"url", "https://www.zentiro.localhost:" + std::to_string(server.port()) + "/"}},
         "Only " + origin + " requests are allowed"},
        {{{"method", "GET"}, {"url", "http://exchange.localhost:" + std::to_string(server.port()) + "/"}},
         "Only " + origin + " requests are allowed"},
        {{{"method", "GET"}, {"url", ""}}, "Invalid backend URL: relative URL without a base"},
        {{{"method", "GET"}, {"url", "/a\\b"}}, "Backslashes are not allowed in backend URLs"},
        {{{"method", "post"}, {"url", "/"}}, "Only GET and POST backend requests are supported"},
        {{{"method", ""}, {"url", "/"}}, "Invalid HTTP method: invalid HTTP method"},
        {{{"method", "GET"}, {"url", "/"}, {"headers", {{"X-A", "1\r\nX-B: 2"}}}},
         "Invalid header value for X-A: failed to parse header value"},
        {{{"method", "GET"}, {"url", "/"}, {"headers", {{"a b", "1"}}}},
         "Invalid header name: invalid HTTP header name"},
    };
    for (const auto& [req, expected] : cases)
        EXPECT_EQ(error_of(call("backend_request", {{"request", req}})), expected);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandsTest, OnlyTheTrustedRootsAreAccepted) {
    // The built-in roots alone do not cover the test server, and an unreadable extra root
    // makes every TLS connection fail; neither request reaches the server.
    const std::pair<std::string, std::string> cases[] = {
        {"", "SSL peer certificate or SSH remote key was not OK"},
        {"-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n", "Backend request failed for "},
    };
    for (const auto& [extra, expected] : cases) {
        auto settings = server.settings();
        settings.extra_ca_pem = extra;
        auto created = create_backend_session(settings, data.path());
        ASSERT_TRUE(created.ok()) << created.error_text();
        auto untrusting = make_command_dispatcher(*created, chosen);
        std::promise<result<json>> answer;
        untrusting->invoke("backend_request", {{"request", {{"method", "GET"}, {"url", "/roots"}}}},
                           [&answer](result<json> r) { answer.set_value(std::move(r)); });
        const std::string text = error_of(answer.get_future().get());
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandsTest, MalformedArgumentsAreRefusedBeforeTheCommandRuns) {
    const std::pair<const char*, json> cases[] = {
        {"backend_request", json::object()},
        {"backend_request", {{"request", {{"url", "/"}}}}},
        {"backend_request", {{"request", {{"method", "GET"}}}}},
        {"backend_request", {{"request", {{"method", "GET"}, {"url", 5}}}}},
        {"backend_request", {{"request", {{"method", "GET"}, {"url", "/"}, {"headers", {{"X-A", 1}}}}}}},
        {"backend_request", {{"request", {{"method", "GET"}, {"url", "/"}, {"body", json::array()}}}}},
        {"backend_upload_file", {{"request", {{"url", "/"}, {"filePath", "/f"}, {"fileField", "file"}}}}},
        {"backend_upload_file",
         {{"request",
           {{"url", "/"},
            {"filePath", "/f"},
            {"fileField", "file"},
            {"fields", json::object()},
            {"maxFileSizeMb", -1}}}}},
        {"backend_upload_file",
         {{"request",
           {{"url", "/"},
            {"filePath", "/f"},
            {"fileField", "file"},
            {"fields", json::object()},
            {"maxFileSizeMb", 1.5}}}}},
        {"backend_upload_file",
         {{"request", {{"url", "/"}, {"filePath", "/f"}, {"fileField", "file"}, {"fields", {{"id", 7}}}}}}},
        {"fetch_remote_asset", json::object()},
        {"fetch_remote_asset", {{"url", nullptr}}},
    };
    for (const auto& [command, args] : cases) {
        auto answer = call(command, args);
        ASSERT_FALSE(answer.ok()) << command << " " << args.dump();
        EXPECT_EQ(answer.error_text().rfind(std::string("invalid arguments for ") + command + ": ", 0), 0u)
            << answer.error_text();
    }
    EXPECT_EQ(error_of(call("no_such_command", json::object())), "unknown command: no_such_command");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandsTest, HeaderSetAndBodyRules) {
    auto get =
        request("GET", "/h", {{"body", "ignored"}, {"headers", {{"Cookie", "evil=1"}, {"Content-Length", "99"}}}});
    ASSERT_TRUE(get.ok()) << get.error_text();
    json seen = echoed(*get);
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["bodyLength"], 0);
    EXPECT_EQ(seen["headers"]["content-type"], "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(seen["headers"]["accept"], "application/json, text/html, */*");
    EXPECT_EQ(seen["headers"]["x-requested-with"], "XMLHttpRequest");
    EXPECT_EQ(seen["headers"]["referer"], server.origin());
    EXPECT_EQ(seen["headers"]["accept-encoding"], "gzip,deflate,br");
    EXPECT_EQ(seen["headers"]["user-agent"],
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/124.0.0.0 Safari/537.36");
    EXPECT_FALSE(seen["headers"].contains("cookie"));
    EXPECT_FALSE(seen["headers"].contains("content-length"));

    auto post =
        request("POST", "/h",
                {{"headers",
                  {{"Accept", "text/plain"}, {"Content-Type", "application/json"}, {"Accept-Encoding", "identity"}}}});
    ASSERT_TRUE(post.ok()) << post.error_text();
    seen = echoed(*post);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["headers"]["content-length"], "0");
    EXPECT_EQ(seen["headers"]["accept"], "text/plain");
    EXPECT_EQ(seen["headers"]["content-type"], "application/json");
    EXPECT_EQ(seen["headers"]["accept-encoding"], "identity");

    auto with_body = request("POST", "/h", {{"body", "a=1&b=%E4%B8%AD"}});
    EXPECT_EQ(echoed(*with_body)["body"], "a=1&b=%E4%B8%AD");
}

TEST_F(CommandsTest, RedirectsChangeMethodByStatus) {
    const std::tuple<int, const char*, int> cases[] = {
        {301, "GET", 0}, {302, "GET", 0}, {303, "GET", 0}, {307, "POST", 3}, {308, "POST", 3}};
    std::size_t seen = 0;
    for (const auto& [status, method, body_length] : cases) {
        auto answer = request("POST", "/start?status=" + std::to_string(status) + "&location=/landing",
                              {{"body", "x=1"}, {"headers", {{"X-Test", "kept"}}}});
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        auto log = server.requests();
        ASSERT_EQ(log.size(), seen + 2);
        const json& second = log[seen + 1];
        EXPECT_EQ(log[seen]["method"], "POST");
        EXPECT_EQ(second["method"], method) << status;
        EXPECT_EQ(second["path"], "/landing?rid=03593");
        EXPECT_EQ(second["bodyLength"], body_length) << status;
        EXPECT_EQ(second["headers"]["x-test"], "kept");
        EXPECT_EQ((*answer)["finalUrl"], server.url("/landing?rid=03593"));
        seen = log.size();
    }
}

TEST_F(CommandsTest, RedirectsToServiceNamesLandOnTheOriginOthersAreAnswered) {
    const std::string port = std::to_string(server.port());
    // The bare domain over plain http is followed to the origin over https.
    auto bare = request("GET", "/a?status=302&location=http://zentiro.localhost:" + port + "/landing%3Fq%3D1");
    ASSERT_TRUE(bare.ok()) << bare.error_text();
    EXPECT_EQ((*bare)["finalUrl"], server.url("/landing?q=1&rid=03593"));
    EXPECT_EQ(server.requests().back()["host"], "exchange.localhost:" + port);

    auto foreign = request("GET", "/b?status=302&location=https://other.localhost:" + port + "/x&text=moved");
    ASSERT_TRUE(foreign.ok()) << foreign.error_text();
    EXPECT_EQ((*foreign)["status"], 302);
    EXPECT_EQ((*foreign)["ok"], false);
    EXPECT_EQ((*foreign)["body"], "moved");
    EXPECT_EQ((*foreign)["finalUrl"], server.url("/b?status=302&location=https%3A%2F%2Fother.localhost%3A" + port +
                                                 "%2Fx&text=moved&rid=03593"));

    // A Location that is not plain ASCII, and a 3xx without one, are final answers.
    for (const char* path : {"/c?status=301&location=/%C3%A9&text=raw", "/d?status=303&text=raw"}) {
        auto answer = request("GET", path);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ((*answer)["body"], "raw");
        EXPECT_EQ((*answer)["ok"], false);
    }
    // The foreign and unusable Locations were never visited.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(CommandsTest, FiveRedirectsAreFollowedTheSixthFails) {
    auto five = request("GET", "/chain?hop=5");
    ASSERT_TRUE(five.ok()) << five.error_text();
    EXPECT_EQ((*five)["finalUrl"], server.url("/chain?hop=0&rid=03593"));
    EXPECT_EQ(server.requests().size(), 6u);

    for (const char* asked : {"/chain?hop=6", "/chain?hop=6&off=1"}) {
        auto six = request("GET", asked);
        std::string last = std::string(asked).find("off") != std::string::npos ? "/chain?hop=1&off=1&rid=03593"
                                                                               : "/chain?hop=1&rid=03593";
        EXPECT_EQ(error_of(six), "Backend redirect limit exceeded for " + server.url(last));
    }
}

TEST_F(CommandsTest, CookiesOfEveryHopAreStoredSentAndSaved) {
    // The first hop sets a, the landing page folds x and y into one header value.
    auto answer = request("GET",
                          "/set?status=302&location=/land%3Fcookie%3Dx%253D1%253B%2520Path%253D%252F%252C%2520"
                          "y%253D2%253B%2520Expires%253DThu%252C%252001%2520Jan%25202099%252000%253A00%253A00%2520"
                          "GMT%253B%2520Path%253D%252F&cookie=a%3D1%3B%20Path%3D%2F&cookie=z%3D9%3B%20Path%3D%2Fzh");
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]["headers"]["cookie"], "a=1");
    std::string file = read_file(cookie_file());
    for (const char* pair : {"a=1", "x=1", "y=2"}) EXPECT_NE(file.find(pair), std::string::npos) << file;
    EXPECT_EQ(file.find("z=9"), std::string::npos) << file;
    EXPECT_EQ(file.find('\n'), std::string::npos);

    auto deeper = request("GET", "/zh/page");
    ASSERT_TRUE(deeper.ok());
    std::string sent = echoed(*deeper)["headers"]["cookie"];
    EXPECT_EQ(sent.find("z=9"), 0u) << sent;
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", true}}));
}

TEST_F(CommandsTest, ACookieFileThatCannotBeSavedIsReportedOnceAndTheCommandsStillAnswer) {
    // The data folder's parent is a regular file: no save can succeed, for root either.
    const std::filesystem::path blocker = data.path() / "blocker";
    std::ofstream(blocker) << "x";
    auto created = create_backend_session(server.settings(), blocker / "data", backend_session_options{});
    ASSERT_TRUE(created.ok()) << created.error_text();
    session = *created;
    dispatch = make_command_dispatcher(session, chosen);

    ::testing::internal::CaptureStderr();
    auto first = request("GET", "/login?cookie=sid%3Dabc%3B%20Path%3D%2F");
    auto second = request("GET", "/login?cookie=sid%3Ddef%3B%20Path%3D%2F");
    const std::string reported = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first.ok()) << first.error_text();
    ASSERT_TRUE(second.ok()) << second.error_text();
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", true}}));
    const std::string line = "cookie file " + (blocker / "data" / "zentiro-cookies.txt").string() + " not saved: ";
    EXPECT_EQ(reported.rfind(line, 0), 0u) << reported;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
}

TEST_F(CommandsTest, SignOutClearsTheSessionOnlyAfterASuccessfulRead) {
    ASSERT_TRUE(request("GET", "/login?cookie=sid%3Dabc%3B%20Path%3D%2F").ok());
    ASSERT_TRUE(std::filesystem::exists(cookie_file()));

    auto failed = request("POST", "/premium_site_action-logout.html?drop=1");
    EXPECT_EQ(
        error_of(failed).rfind(
            "Backend request failed for " + server.url("/premium_site_action-logout.html?drop=1&rid=03593") + ": ", 0),
        0u)
        << error_of(failed);
    EXPECT_EQ(read_file(cookie_file()), "sid=abc");

    auto signed_out = request("POST", "/zh/premium_site_action-logout.html?text=bye");
    ASSERT_TRUE(signed_out.ok()) << signed_out.error_text();
    EXPECT_EQ((*signed_out)["body"], "bye");
    EXPECT_FALSE(std::filesystem::exists(cookie_file()));
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", false}}));
    EXPECT_FALSE(echoed(request("GET", "/after").value())["headers"].contains("cookie"));
}

// A sign-out or reset wins over every answer to a request sent before it, also when that
// answer arrives later or leads to a redirect hop sent after it.
TEST_F(CommandsTest, AnAnswerInFlightCannotUndoASignOut) {
    using namespace std::chrono_literals;
    const std::string late = "/slow?stall=2500&cookie=sid%3Dlate-after-signout%3B%20Path%3D%2F";
    // The same cookie, set by the page the stalled redirect leads to.
    const std::string late_hop =
        "/slow?stall=2500&status=302&location=/land%3Fcookie%3Dsid%253Dlate-after-signout%253B%2520Path%253D%252F";
    struct row {
        const char* what;
        std::string slow_path;
        std::function<void()> sign_out;
    };
    const row rows[] = {
        {"reset", late, [&] { ASSERT_EQ(call("reset_backend_session", json::object()).value(), nullptr); }},
        {"sign-out page", late,
         [&] { ASSERT_TRUE(request("POST", "/premium_site_action-logout.html?text=bye").ok()); }},
        {"redirect landing after a reset", late_hop,
         [&] { ASSERT_EQ(call("reset_backend_session", json::object()).value(), nullptr); }},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(request("GET", "/login?cookie=sid%3Dbefore%3B%20Path%3D%2F").ok()) << r.what;
        ASSERT_EQ(read_file(cookie_file()), "sid=before") << r.what;
        std::promise<result<json>> slow;
        dispatch->invoke("backend_request", {{"request", {{"method", "GET"}, {"url", r.slow_path}}}},
                         [&slow](result<json> answer) { slow.set_value(std::move(answer)); });
        std::this_thread::sleep_for(500ms);
        r.sign_out();
        auto answer = slow.get_future().get();
        ASSERT_TRUE(answer.ok()) << r.what << ": " << answer.error_text();
        EXPECT_FALSE(std::filesystem::exists(cookie_file())) << r.what << ": " << read_file(cookie_file());
        EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", false}})) << r.what;
        EXPECT_FALSE(echoed(request("GET", "/after").value())["headers"].contains("cookie")) << r.what;
    }
    // A request sent after the reset stores its cookies as before.
    ASSERT_TRUE(request("GET", "/login?cookie=sid%3Dnext%3B%20Path%3D%2F").ok());
    EXPECT_EQ(read_file(cookie_file()), "sid=next");
}

// How many logged requests name `marker` in their path.
std::size_t requests_naming(const test_server& server, const std::string& marker) {
    auto log = server.requests();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const json& r) {
        return r["path"].get<std::string>().find(marker) != std::string::npos;
    }));
}

TEST_F(CommandsTest, ADroppedPostIsNeverSentAgainAGetOnceMore) {
    // Each dropped request goes out on the connection the answer before it left open.
    ASSERT_TRUE(request("GET", "/warm").ok());
    auto login = request("POST", "/premium_site_action-loginform.html?dropfirst=login", {{"body", "logmail=demo"}});
    const std::string sent = server.url("/premium_site_action-loginform.html?dropfirst=login&rid=03593");
    EXPECT_EQ(error_of(login).rfind("Backend request failed for " + sent + ": ", 0), 0u) << error_of(login);
    EXPECT_EQ(requests_naming(server, "dropfirst=login"), 1u);

    ASSERT_TRUE(request("GET", "/warm").ok());
    auto page = request("GET", "/zh/page?dropfirst=page&text=fine");
    ASSERT_TRUE(page.ok()) << page.error_text();
    EXPECT_EQ((*page)["body"], "fine");
    EXPECT_EQ(requests_naming(server, "dropfirst=page"), 2u);
}

TEST_F(CommandsTest, CredentialsStayWithTheAddressedOrigin) {
    const json auth = {{"headers", {{"Authorization", "Bearer page-token"}}}};
    const std::string other_port = std::to_string(server.second_port());
    // Same origin: every hop carries it. Another port of the service host: that hop does not.
    ASSERT_TRUE(request("GET", "/same?status=302&location=/landing", auth).ok());
    auto moved = request(
        "GET", "/moved?status=307&location=https%3A%2F%2Fexchange.localhost%3A" + other_port + "%2Flanding", auth);
    ASSERT_TRUE(moved.ok()) << moved.error_text();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer page-token");
    EXPECT_EQ(log[1]["headers"]["authorization"], "Bearer page-token");
    EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer page-token");
    EXPECT_EQ(log[3]["host"], "exchange.localhost:" + other_port);
    EXPECT_FALSE(log[3]["headers"].contains("authorization")) << log[3].dump();

    // User info in the page's URL would be sent as Basic credentials: refused before sending.
    const std::string with_user = "https://u:p@exchange.localhost:" + std::to_string(server.port());
    EXPECT_EQ(error_of(request("GET", with_user + "/x")), "Only " + server.origin() + " requests are allowed");
    EXPECT_EQ(error_of(call("fetch_remote_asset", {{"url", with_user + "/i.png"}})),
              "Only " + server.origin() + " asset requests are allowed");
    EXPECT_EQ(server.requests().size(), 4u);
}

// A data folder others may read is no place for the session: nothing is loaded from it or
// written to it, the page is told once why, and the session lives in memory meanwhile.
TEST_F(CommandsTest, ADataFolderOthersMayReadKeepsTheSessionInMemoryOnly) {
    namespace fs = std::filesystem;
    std::ofstream(cookie_file()) << "sid=planted";
    fs::permissions(data.path(), fs::perms::group_read | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    start_session(std::chrono::seconds(10));
    EXPECT_EQ(call("backend_session_state", json::object()).value(),
              json({{"hasCookies", false}, {"notice", std::string(memory_only_session_notice)}}));

    ASSERT_TRUE(request("GET", "/login?cookie=sid%3Dfresh%3B%20Path%3D%2F").ok());
    EXPECT_EQ(echoed(request("GET", "/next").value())["headers"]["cookie"], "sid=fresh");
    EXPECT_EQ(read_file(cookie_file()), "sid=planted");
    ASSERT_EQ(call("reset_backend_session", json::object()).value(), nullptr);
    EXPECT_EQ(read_file(cookie_file()), "sid=planted");

    // Narrowed again, the folder holds the session as before and no notice is given.
    fs::permissions(data.path(), fs::perms::owner_all, fs::perm_options::replace);
    start_session(std::chrono::seconds(10));
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", true}}));
}

TEST_F(CommandsTest, ACookiePathThatIsNoPlainFileNeitherHangsNorLoads) {
    namespace fs = std::filesystem;
    const fs::path elsewhere = data.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "stolen=1";
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(cookie_file().c_str(), 0600), 0); }},
        {"symlink", [&] { fs::create_symlink(elsewhere, cookie_file()); }},
        {"oversized", [&] { std::ofstream(cookie_file()) << "sid=" << std::string(1 << 20, 'x'); }},
    };
    for (const auto& [what, make] : rows) {
        dispatch.reset();
        session.reset();
        fs::remove(cookie_file());
        make();
        auto starting = std::async(std::launch::async, [this] { start_session(std::chrono::seconds(10)); });
        ASSERT_EQ(starting.wait_for(std::chrono::seconds(5)), std::future_status::ready) << what << " blocks start-up";
        starting.get();
        EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", false}})) << what;

        // The next save puts a plain file in its place.
        ASSERT_TRUE(request("GET", "/login?cookie=sid%3Dnew%3B%20Path%3D%2F").ok()) << what;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cookie_file()))) << what;
        EXPECT_EQ(read_file(cookie_file()), "sid=new") << what;
    }
    EXPECT_EQ(read_file(elsewhere), "stolen=1");
}

TEST_F(CommandsTest, BodiesAreDecodedAndContentTypeReported) {
    for (const char* enc : {"gzip", "deflate", "br"}) {
        auto answer = request("GET", std::string("/z?text=%E4%B8%AD%E6%96%87-") + enc + "&enc=" + enc);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ((*answer)["body"], std::string("\xE4\xB8\xAD\xE6\x96\x87-") + enc);
    }
    struct body_case {
        const char* path;
        int status;
        json content_type;
        std::string body;
    };
    const body_case cases[] = {
        {"/u?hex=61ff62c3", 200, "text/plain",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"/u?hex=e4b8&ctype=none", 200, nullptr, "\xEF\xBF\xBD"},
        {"/u?text=x&ctype=text/%C3%A9", 200, nullptr, "x"},
        {"/u?status=404&text=missing&ctype=text/html;%20charset=utf-8", 404, "text/html; charset=utf-8", "missing"},
        {"/u?status=204", 204, "application/json", ""},
    };
    for (const auto& c : cases) {
        auto answer = request("GET", c.path);
        ASSERT_TRUE(answer.ok()) << answer.error_text();
        EXPECT_EQ((*answer)["status"], c.status) << c.path;
        EXPECT_EQ((*answer)["ok"], c.status / 100 == 2) << c.path;
        EXPECT_EQ((*answer)["contentType"], c.content_type) << c.path;
        EXPECT_EQ((*answer)["body"], c.body) << c.path;
    }
}

TEST_F(CommandsTest, DecodedBodiesStopAtTheLimit) {
    auto at_limit = request("GET", "/z?fill=16777216&enc=gzip");
    ASSERT_TRUE(at_limit.ok()) << at_limit.error_text();
    EXPECT_EQ((*at_limit)["body"].get<std::string>().size(), 16777216u);
    // A few kilobytes on the wire that expand past the limit; the second half of the stream
    // would come only after the session's time-out, so the answer shows the transfer ended
    // as soon as the limit was passed.
    for (const char* path : {"/z?fill=16777217&enc=gzip", "/z?fill=50331648&enc=gzip&slow=60000"})
        EXPECT_EQ(error_of(request("GET", path)), "Backend response exceeds 16 MB") << path;
}

TEST_F(CommandsTest, TimeOutsBeforeAndAfterTheHead) {
    start_session(std::chrono::milliseconds(700));
    auto stalled = request("GET", "/s?stall=3000");
    EXPECT_EQ(error_of(stalled).rfind("Backend request failed for " + server.url("/s?stall=3000&rid=03593") + ": ", 0),
              0u)
        << error_of(stalled);
    auto slow = request("GET", "/s?slow=3000&text=0123456789");
    EXPECT_EQ(error_of(slow).rfind("Failed to read backend response: ", 0), 0u) << error_of(slow);
}

TEST_F(CommandsTest, ConcurrentRequestsKeepEveryCookieAndAWholeFile) {
    constexpr int calls = 200;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // Reads the file while the answers arrive: it must always be one whole header text.
    std::thread watcher([&] {
        while (!done) {
            std::string text = read_file(cookie_file());
            if (text.empty()) continue;
            std::size_t start = 0;
            for (;;) {
                std::size_t end = text.find("; ", start);
                std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (pair.size() < 4 || pair[0] != 'c' || pair.find('=') == std::string::npos) ++torn;
                if (end == std::string::npos) break;
                start = end + 2;
            }
        }
    });
    std::mutex lock;
    std::condition_variable all_done;
    int answered = 0;
    std::vector<std::string> failures;
    for (int i = 0; i < calls; ++i) {
        json req = {{"method", "POST"}, {"url", "/c?cookie=c" + std::to_string(i) + "%3Dv" + std::to_string(i)}};
        dispatch->invoke("backend_request", {{"request", req}}, [&](result<json> r) {
            std::lock_guard guard(lock);
            if (!r) failures.push_back(r.error_text());
            if (++answered == calls) all_done.notify_one();
        });
    }
    {
        std::unique_lock guard(lock);
        all_done.wait(guard, [&] { return answered == calls; });
    }
    done = true;
    watcher.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
    EXPECT_EQ(torn.load(), 0);
    std::string file = read_file(cookie_file());
    EXPECT_EQ(std::count(file.begin(), file.end(), '='), calls) << file;
    for (int i = 0; i < calls; ++i)
        EXPECT_NE(("; " + file + ";").find("; c" + std::to_string(i) + "=v" + std::to_string(i) + ";"),
                  std::string::npos);
}

TEST_F(CommandsTest, ResetForgetsTheCookies) {
    EXPECT_EQ(call("reset_backend_session", json::object()).value(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(cookie_file()));
    // Cookies of the root, of a deeper path and of the parent domain.
    ASSERT_TRUE(request("GET",
                        "/in?cookie=s%3D1%3B%20Path%3D%2F&cookie=deep%3D1%3B%20Path%3D%2Faccount"
                        "&cookie=wide%3D1%3B%20Domain%3Dlocalhost")
                    .ok());
    auto before = request("GET", "/account/orders");
    ASSERT_TRUE(before.ok()) << before.error_text();
    EXPECT_EQ(echoed(*before)["headers"]["cookie"], "deep=1; s=1; wide=1");
    EXPECT_EQ(call("reset_backend_session", json::object()).value(), nullptr);
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", false}}));
    EXPECT_FALSE(std::filesystem::exists(cookie_file()));
    for (const char* path : {"/", "/account/orders"}) {
        auto after = request("GET", path);
        ASSERT_TRUE(after.ok()) << after.error_text();
        EXPECT_FALSE(echoed(*after)["headers"].contains("cookie")) << path << ": " << echoed(*after)["headers"];
    }
}

TEST_F(CommandsTest, CookieFileOfThePreviousRunIsSent) {
    std::ofstream(cookie_file(), std::ios::binary) << "a=1;;junk; b=2";
    start_session(std::chrono::seconds(10));
    EXPECT_EQ(call("backend_session_state", json::object()).value(), json({{"hasCookies", true}}));
    auto answer = request("GET", "/x");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(echoed(*answer)["headers"]["cookie"], "a=1; b=2");
}

// The file is replaced atomically, so a rewrite shows as a new inode; an untouched file keeps
// its inode and the old modification time set before each answer.
TEST_F(CommandsTest, TheCookieFileIsWrittenOnlyWhenItsTextChanges) {
    namespace fs = std::filesystem;
    const auto old_time = fs::file_time_type(std::chrono::hours(24 * 365));
    struct file_state {
        ino_t inode = 0;
        fs::file_time_type mtime;
    };
    auto state = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(cookie_file().c_str(), &st), 0);
        return file_state{st.st_ino, fs::last_write_time(cookie_file())};
    };
    auto age_file = [&] {
        fs::last_write_time(cookie_file(), old_time);
        return state();
    };
    const std::string sid_abc = "/poll?cookie=sid%3Dabc%3B%20Path%3D%2F";
    struct step {
        const char* what;
        std::string path;
        bool rewritten;
        const char* text;
    };
    const step steps[] = {
        {"an answer without Set-Cookie", "/poll", false, "sid=abc"},
        {"the same cookie set again", sid_abc, false, "sid=abc"},
        {"a cookie the root path does not receive", "/poll?cookie=z%3D1%3B%20Path%3D%2Fzh", false, "sid=abc"},
        {"a new value", "/poll?cookie=sid%3Ddef%3B%20Path%3D%2F", true, "sid=def"},
        {"a second cookie", "/poll?cookie=t%3D2%3B%20Path%3D%2F", true, "sid=def; t=2"},
        {"nothing again", "/poll", false, "sid=def; t=2"},
    };
    ASSERT_TRUE(request("GET", sid_abc).ok());
    ASSERT_EQ(read_file(cookie_file()), "sid=abc");
    for (const step& s : steps) {
        const file_state before = age_file();
        ASSERT_TRUE(request("GET", s.path).ok()) << s.what;
        const file_state after = state();
        EXPECT_EQ(read_file(cookie_file()), s.text) << s.what;
        if (s.rewritten) {
            EXPECT_NE(after.inode, before.inode) << s.what;
        } else {
            EXPECT_EQ(after.inode, before.inode) << s.what;
            EXPECT_EQ(after.mtime, old_time) << s.what;
        }
    }

    // After a reset deleted the file, the same cookie as before is written again.
    ASSERT_EQ(call("reset_backend_session", json::object()).value(), nullptr);
    ASSERT_TRUE(request("GET", "/poll?cookie=sid%3Ddef%3B%20Path%3D%2F").ok());
    EXPECT_EQ(read_file(cookie_file()), "sid=def");

    // A previous run's file already in the jar's form is left alone; any other is normalised once.
    for (const auto& [file, rewritten] : {std::pair{"a=1; b=2", false}, std::pair{"a=1;;junk; b=2", true}}) {
        std::ofstream(cookie_file(), std::ios::binary | std::ios::trunc) << file;
        start_session(std::chrono::seconds(10));
        const file_state before = age_file();
        ASSERT_TRUE(request("GET", "/poll").ok()) << file;
        EXPECT_EQ(read_file(cookie_file()), "a=1; b=2") << file;
        EXPECT_EQ(state().inode != before.inode, rewritten) << file;
    }
}

}  // namespace
}  // namespace korvel::testing
