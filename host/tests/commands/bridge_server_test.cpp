#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "test_server.h"

namespace korvel::testing {
namespace {

using nlohmann::json;

struct reply {
    long status = 0;
    std::string headers;
    std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

reply http(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
           const std::string& body = {}) {
    reply r;
    CURL* h = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& line : headers) list = curl_slist_append(list, line.c_str());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(h);
    return r;
}

class BridgeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(config.path() / "ca.pem") << server.settings().extra_ca_pem;
        json settings = {{"origin", server.origin()},
                         {"bareDomain", "zentiro.localhost"},
                         {"wwwHost", "www.zentiro.localhost"},
                         {"referral", {{"name", "rid"}, {"value", "03593"}}},
                         {"chatWidgetUrl", "http://127.0.0.1:1/widget.js"},
                         {"extraCaFile", "ca.pem"}};
        std::ofstream(config.path() / "service.json") << settings.dump();
        picked = config.path() / "doc.txt";
        std::ofstream(picked) << "doc";
        bridge = std::make_unique<child_process>(std::vector<std::string>{
            KORVEL_BRIDGE_SERVER, "--port", "0", "--token", "s3cret", "--data-dir", data.path().string(), "--settings",
            (config.path() / "service.json").string(), "--dialog-answer", picked.string()});
        int port = 0;
        ASSERT_EQ(std::sscanf(bridge->first_line().c_str(), "listening on %d", &port), 1) << bridge->first_line();
        invoke_url = "http://127.0.0.1:" + std::to_string(port) + "/invoke";
    }

    json invoke(const json& call, const std::string& token = "s3cret") {
        auto r =
            http("POST", invoke_url, {"Authorization: Bearer " + token, "Content-Type: application/json"}, call.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body, nullptr, false);
    }

    test_server server;
    temp_dir config;
    temp_dir data;
    std::filesystem::path picked;
    std::unique_ptr<child_process> bridge;
    std::string invoke_url;
};

TEST_F(BridgeServerTest, InvokesCommandsAgainstTheConfiguredOrigin) {
    json ok = invoke({{"cmd", "backend_request"},
                      {"args", {{"request", {{"method", "GET"}, {"url", "/zh/?cookie=k%3D1%3B%20Path%3D%2F"}}}}}});
    EXPECT_EQ(ok["ok"], true);
    EXPECT_EQ(ok["value"]["finalUrl"], server.url("/zh/?cookie=k%3D1%3B+Path%3D%2F&rid=03593"));
    EXPECT_EQ(read_file(data.path() / "zentiro-cookies.txt"), "k=1");

    json refused = invoke({{"cmd", "backend_request"}, {"args", {{"request", {{"method", "post"}, {"url", "/"}}}}}});
    EXPECT_EQ(refused, json({{"ok", false}, {"error", "Only GET and POST backend requests are supported"}}));
}

TEST_F(BridgeServerTest, DialogAnswerIsTheOnlyUploadableFile) {
    json upload = {{"cmd", "backend_upload_file"},
                   {"args",
                    {{"request",
                      {{"url", "/up?text=stored"},
                       {"filePath", picked.string()},
                       {"fileField", "file"},
                       {"fields", json::object()}}}}}};
    EXPECT_EQ(invoke(upload)["error"], "Upload file was not chosen in the file dialog");
    EXPECT_EQ(invoke({{"cmd", "plugin:dialog|open"}, {"args", json::object()}}),
              json({{"ok", true}, {"value", picked.string()}}));
    json sent = invoke(upload);
    EXPECT_EQ(sent["ok"], true) << sent.dump();
    EXPECT_EQ(sent["value"]["body"], "stored");
}

TEST_F(BridgeServerTest, RefusesRequestsWithoutTheTokenAndGrantsLoopbackCors) {
    const std::string call = json({{"cmd", "backend_session_state"}}).dump();
    EXPECT_EQ(http("POST", invoke_url, {"Content-Type: application/json"}, call).status, 401);
    EXPECT_EQ(http("POST", invoke_url, {"Authorization: Bearer s3cret!"}, call).status, 401);
    EXPECT_EQ(http("POST", invoke_url, {"Authorization: Bearer s3cre"}, call).status, 401);
    EXPECT_EQ(http("GET", invoke_url, {"Authorization: Bearer s3cret"}).status, 405);
    EXPECT_TRUE(server.requests().empty());

    auto preflight = http("OPTIONS", invoke_url,
                          {"Origin: http://127.0.0.1:5173", "Access-Control-Request-Method: POST",
                           "Access-Control-Request-Headers: authorization, content-type"});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_NE(preflight.headers.find("Access-Control-Allow-Origin: http://127.0.0.1:5173"), std::string::npos);
    EXPECT_NE(preflight.headers.find("authorization"), std::string::npos);
    auto foreign = http("OPTIONS", invoke_url, {"Origin: https://evil.example"});
    EXPECT_EQ(foreign.headers.find("Access-Control-Allow-Origin"), std::string::npos);

    auto answered = http("POST", invoke_url, {"Authorization: Bearer s3cret", "Origin: http://localhost:4173"}, call);
    EXPECT_EQ(json::parse(answered.body), json({{"ok", true}, {"value", {{"hasCookies", false}}}}));
    EXPECT_NE(answered.headers.find("Access-Control-Allow-Origin: http://localhost:4173"), std::string::npos);
}

}  // namespace
}  // namespace korvel::testing
