#pragma once
// A backend session and dispatcher wired to a fresh loopback test server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "commands/command_dispatcher.h"
#include "test_server.h"

namespace korvel::testing {

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { start_session(std::chrono::seconds(10)); }

    void start_session(std::chrono::milliseconds timeout) {
        dispatch.reset();
        auto created = create_backend_session(server.settings(), data.path(), backend_session_options{timeout, {}});
        ASSERT_TRUE(created.ok()) << created.error_text();
        session = *created;
        dispatch = make_command_dispatcher(session, chosen);
    }

    result<nlohmann::json> call(const std::string& command, nlohmann::json args) {
        std::promise<result<nlohmann::json>> answer;
        auto future = answer.get_future();
        dispatch->invoke(command, std::move(args),
                         [&answer](result<nlohmann::json> r) { answer.set_value(std::move(r)); });
        return future.get();
    }

    // backend_request with `request` as given; the answer, or its error text in `body`.
    result<nlohmann::json> request(const std::string& method, const std::string& url, nlohmann::json extra = {}) {
        nlohmann::json req = {{"method", method}, {"url", url}};
        if (extra.is_object()) req.update(extra);
        return call("backend_request", {{"request", req}});
    }

    std::filesystem::path cookie_file() const { return data.path() / "zentiro-cookies.txt"; }

    test_server server;
    temp_dir data;
    std::shared_ptr<chosen_files> chosen = std::make_shared<chosen_files>();
    std::shared_ptr<backend_session> session;
    std::unique_ptr<dispatcher> dispatch;
};

// The echoed request inside a backend_request answer.
inline nlohmann::json echoed(const nlohmann::json& answer) {
    return nlohmann::json::parse(answer.at("body").get<std::string>());
}

}  // namespace korvel::testing
