// The router with a recording shell and dispatcher: who may call, and where calls go.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "shell/bridge_protocol.h"
#include "shell/bridge_router.h"

namespace korvel::shell {
namespace {

using nlohmann::json;

// Stands in for the window system by writing down what the router asks for. Scripts, links and
// notifications are recorded at once, whereas posted tasks wait until drain, so a test can tell
// direct work from work sent through the main thread.
struct recording_shell : shell_backend {
    std::vector<std::string> scripts;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::deque<std::function<void()>> main_queue;
    // Guards main_queue alone, the one member that worker threads reach. The recorded lists are
    // filled on the test's own thread.
    std::mutex queue_mutex;
    std::optional<dialog_options> dialog;
    dialog_reply dialog_done;

    result<bool> hand_over_or_listen(const std::string&, const std::vector<std::string>&,
                                     std::function<void()>) override {
        return false;
    }
    result<void> create_window(const app_context&, bridge_listener) override { return {}; }
    void present_window() override {}
    void show_notification(const std::string& title, const std::string& body) override {
        notifications.emplace_back(title, body);
    }
    void eval_in_bridge_world(const std::string& script) override { scripts.push_back(script); }
    // Returns without answering, as a real dialog does while it is open. The reply is kept so that
    // the test can play the user later through dialog_done.
    void open_file_dialog(const dialog_options& options, dialog_reply reply) override {
        dialog = options;
        dialog_done = std::move(reply);
    }
    result<void> open_uri(const std::string& uri) override {
        opened.push_back(uri);
        return {};
    }
    void post_to_main(std::function<void()> task) override {
        std::lock_guard lock(queue_mutex);
        main_queue.push_back(std::move(task));
    }
    result<void> run() override { return {}; }
    // Plays one round of the main loop on the calling thread, oldest task first. The lock is held
    // while a task runs, so a task run here must not post another.
    void drain() {
        std::lock_guard lock(queue_mutex);
        while (!main_queue.empty()) {
            // The task is moved out first because pop_front destroys the element it came from.
            auto task = std::move(main_queue.front());
            main_queue.pop_front();
            task();
        }
    }
};

// Answers from its own thread, as the worker pool does.
struct threaded_dispatcher : dispatcher {
    std::vector<std::pair<std::string, json>> calls;
    void invoke(const std::string& command, json args, command_reply reply) override {
        // Recorded before the thread starts, so the list is only written on the caller's thread.
        calls.emplace_back(command, args);
        // The reply runs on another thread, but join waits for it before invoke returns. When
        // on_message comes back, the answer is already queued and the tests need no waiting.
        std::thread([reply = std::move(reply), command] {
            // Both branches are spelled as result<json> because the conditional needs one common
            // type. The command named "fail" is the way to get an error answer.
            reply(command == "fail" ? result<json>(fail("boom")) : result<json>(json{{"echo", command}}));
        }).join();
    }
};

constexpr const char* origin = "korvel://app";
const std::string secret = "per-launch-secret";

// The page's call id for call number n: 32 hex digits.
std::string id(int n) {
    // Only the last digit varies: id(1) ends in 1 and id(9) in 9. The numbers repeat after
    // sixteen, so id(17) equals id(1), and n must not be negative.
    std::string hex = "0123456789abcdef0123456789abcdef";
    hex.back() = "0123456789abcdef"[n % 16];
    return hex;
}

// The inner object is dumped to text before it goes into the outer one, matching the nested form
// the parser expects.
std::string call(int n, const std::string& cmd, const json& args) {
    return json{
        {"secret", secret}, {"kind", "call"}, {"call", json{{"id", id(n)}, {"cmd", cmd}, {"args", args}}.dump()}}
        .dump();
}

std::string open(const std::string& url) { return json{{"secret", secret}, {"kind", "open"}, {"url", url}}.dump(); }

// Skips the head by its length without comparing it, then undoes the string literal and the JSON
// inside it.
json reply_of(const std::string& script) {
    const std::string head = "window.__korvelReply(";
    return json::parse(json::parse(script.substr(head.size(), script.size() - head.size() - 2)).get<std::string>());
}

// Member order matters. The router works on the same shell and chosen objects that the tests
// inspect, so it is declared after them and destroyed before them.
struct BridgeRouter : ::testing::Test {
    recording_shell shell;
    chosen_files chosen;
    // The constructor hands ownership to the router. This raw pointer remains for looking at the
    // recorded calls and is valid as long as the router keeps the dispatcher.
    threaded_dispatcher* commands = new threaded_dispatcher;
    bridge_router router{shell, chosen, origin, secret, nullptr};
    BridgeRouter() { router.set_dispatcher(std::unique_ptr<dispatcher>(commands)); }
};

TEST_F(BridgeRouter, CommandRepliesReachThePageOnlyThroughTheMainThread) {
    // The two messages come from different paths of the same origin, and both must be accepted.
    router.on_message(call(1, "backend_session_state", json::object()), "korvel://app/index.html");
    router.on_message(call(2, "fail", json{{"x", 1}}), "korvel://app/");
    ASSERT_EQ(commands->calls.size(), 2u);
    EXPECT_EQ(commands->calls[1].second, (json{{"x", 1}}));
    // Both worker threads have finished by now, so an empty list means their replies are waiting
    // in main_queue.
    EXPECT_TRUE(shell.scripts.empty()) << "no web view call from a worker thread";
    // The capture has to surround drain, as that is where the failure is expected to be written.
    testing::internal::CaptureStderr();
    shell.drain();
    // Only the failure's technical text goes to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "korvel: fail failed: boom\n");
    ASSERT_EQ(shell.scripts.size(), 2u);
    EXPECT_EQ(reply_of(shell.scripts[0]),
              (json{{"id", id(1)}, {"ok", true}, {"value", {{"echo", "backend_session_state"}}}}));
    EXPECT_EQ(reply_of(shell.scripts[1]), (json{{"id", id(2)}, {"ok", false}, {"error", "boom"}}));
}

TEST_F(BridgeRouter, MessagesFromElsewhereAreDroppedWithoutAnswer) {
    const std::pair<std::string, std::string> rows[] = {
        {call(1, "reset_backend_session", json::object()), "https://evil.example/"},
        {call(1, "reset_backend_session", json::object()), "korvel://app.evil/"},
        {call(1, "reset_backend_session", json::object()), ""},
        {json{{"secret", "guess"},
              {"kind", "call"},
              {"call", json{{"id", id(1)}, {"cmd", "reset_backend_session"}}.dump()}}
             .dump(),
         "korvel://app/"},
        {open("https://a.example/"), "https://evil.example/"},
        {json{{"secret", secret}, {"kind", "notify"}, {"title", "t"}, {"body", "b"}}.dump(), "https://evil.example/"},
    };
    for (const auto& [m, uri] : rows) router.on_message(m, uri);
    // Runs anything that was queued, so a late answer or action would show up in the checks below.
    shell.drain();
    EXPECT_TRUE(commands->calls.empty());
    EXPECT_TRUE(shell.scripts.empty());
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(shell.notifications.empty());
}

TEST_F(BridgeRouter, NotificationsGoToTheShellWithoutReply) {
    router.on_message(json{{"secret", secret}, {"kind", "notify"}, {"title", "订单状态"}, {"body", "已完成"}}.dump(),
                      "korvel://app/");
    // No drain comes before this check, so the notification must reach the shell within on_message
    // itself.
    EXPECT_EQ(shell.notifications, (std::vector<std::pair<std::string, std::string>>{{"订单状态", "已完成"}}));
    EXPECT_TRUE(shell.scripts.empty());
}

TEST_F(BridgeRouter, ArgumentsMustBeAnObject) {
    router.on_message(call(5, "backend_request", json::array({1})), "korvel://app/");
    EXPECT_TRUE(commands->calls.empty());
    // The refusal is answered without a drain and without the dispatcher: the router replies
    // directly while it handles the message.
    ASSERT_EQ(shell.scripts.size(), 1u);
    EXPECT_EQ(reply_of(shell.scripts[0])["ok"], false);
}

TEST_F(BridgeRouter, OpenerTakesOnlyAllowedSchemesAndOnlyFromLinkInterception) {
    router.on_message(open("https://a.example/x"), "korvel://app/");
    // The address and the subject survive, but the attach field is removed, so a link cannot add a
    // local file to a mail.
    router.on_message(open("mailto:a@b.example?subject=hi&attach=/home/u/.ssh/id_rsa"), "korvel://app/");
    router.on_message(open("ftp://a.example/f"), "korvel://app/");
    router.on_message(open("file:///etc/passwd"), "korvel://app/");
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://a.example/x", "mailto:a@b.example?subject=hi"}));

    // The page itself cannot reach the opener or any other shell extension by name.
    router.on_message(call(9, "plugin:opener|open_url", json{{"url", "https://a.example/"}}), "korvel://app/");
    // The count is still two, so the call by name opened nothing. The page does get an error
    // reply, unlike the refused links, which leave no script behind.
    EXPECT_EQ(shell.opened.size(), 2u);
    ASSERT_EQ(shell.scripts.size(), 1u);
    EXPECT_EQ(reply_of(shell.scripts[0])["ok"], false);
    EXPECT_TRUE(commands->calls.empty());
}

TEST_F(BridgeRouter, DialogAnswersAndRecordsChosenPaths) {
    router.on_message(call(1, "plugin:dialog|open", json{{"options", {{"multiple", true}}}}), "korvel://app/");
    ASSERT_TRUE(shell.dialog.has_value());
    EXPECT_TRUE(shell.dialog->multiple);
    // Answers as a user who picked two files. The router must record the paths and send the reply
    // from this one callback.
    shell.dialog_done(std::vector<std::string>{"/home/u/a.png", "/home/u/b.png"});
    EXPECT_TRUE(chosen.take("/home/u/a.png").has_value());
    EXPECT_TRUE(chosen.take("/home/u/b.png").has_value());
    EXPECT_EQ(reply_of(shell.scripts.back())["value"], json::parse(R"(["/home/u/a.png","/home/u/b.png"])"));

    router.on_message(call(2, "plugin:dialog|open", json{{"options", json::object()}}), "korvel://app/");
    // An empty optional means the user cancelled. The page receives a successful reply with a null
    // value, not an error.
    shell.dialog_done(std::nullopt);
    EXPECT_EQ(reply_of(shell.scripts.back()), (json{{"id", id(2)}, {"ok", true}, {"value", nullptr}}));

    // The earlier requests left a value here, so it is cleared before checking that malformed
    // options open no dialog.
    shell.dialog.reset();
    router.on_message(call(3, "plugin:dialog|open", json::object()), "korvel://app/");
    EXPECT_FALSE(shell.dialog.has_value()) << "no dialog for malformed options";
    EXPECT_EQ(reply_of(shell.scripts.back())["error"], "command open missing required key options");
    // A path that no dialog returned has no record, so taking it yields nothing.
    EXPECT_FALSE(chosen.take("/etc/passwd").has_value());
}

}  // namespace
}  // namespace korvel::shell
