#pragma once
// The stand-in engine's script: what a page and its user would make the engine do, one step
// at a time, with what the program answered written to the log as one JSON object a line.
//
// Steps ("op" and its fields):
//   load                      wait for the program's first navigation and play it: navigation
//                             starting, the document through the resource filter, completed
//   request  path|uri, [fault "request"|"response"]
//                             a resource request (paths on the loaded page's origin); a fault
//                             makes the event's get_Request, or the engine's first
//                             CreateWebResourceResponse during the event, fail
//   post     tag, call{cmd,args}, [source "top"|URI], [secret "right"|"wrong"]
//                             a bridge call as a web message from that document
//   reply    tag, [timeout_ms], [expect "none"]
//                             wait for the reply to a posted call (or make sure none comes)
//   navigate uri, [user]      a navigation the page starts
//   new_window uri | permission uri, kind | download uri | crash
//   minimize | wait_restored [timeout_ms] | mark name | pause ms | close
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::standin {

using clock = std::chrono::steady_clock;

// What the stand-in's web view does on the program's side; implemented over the handlers
// the program registered. Every call happens on the program's main thread.
class engine {
public:
    virtual ~engine() = default;
    // What the program set up: settings, filters, scripts, handlers.
    virtual nlohmann::json setup() = 0;
    // The URI of the program's last Navigate call, once there was one.
    virtual std::optional<std::string> navigated() = 0;
    // Navigation starting: true when the program cancelled it.
    virtual bool navigation_starting(const std::string& uri, bool user_initiated) = 0;
    // The same for a document inside a frame of the page.
    virtual bool frame_navigation_starting(const std::string& uri) = 0;
    virtual void navigation_completed(bool success) = 0;
    // A request through the resource filter: {filtered, status, headers, body...}; with a
    // `fault` ("request" or "response") the program's first way of answering fails.
    virtual nlohmann::json request(const std::string& uri, const std::string& fault) = 0;
    // The per-launch secret as the program's injected script holds it, if any.
    virtual std::optional<std::string> bridge_secret() = 0;
    // The bridge message text a document would post for `call` with `id` and `secret`.
    virtual std::string bridge_message(const nlohmann::json& call, const std::string& id,
                                       const std::string& secret) = 0;
    virtual void post_web_message(const std::string& source, const std::string& text) = 0;
    // Every message the program posted to the page so far, as JSON.
    virtual const std::vector<nlohmann::json>& posted() = 0;
    virtual nlohmann::json new_window(const std::string& uri) = 0;
    virtual nlohmann::json permission(const std::string& uri, int kind) = 0;
    virtual nlohmann::json download(const std::string& uri) = 0;
    // The page's render process ends: {reloads} the program asked for in answer.
    virtual nlohmann::json crash() = 0;
    virtual void minimize() = 0;
    // {iconic, foreground}: the state of the program's top-level window.
    virtual nlohmann::json window_state() = 0;
    virtual void close() = 0;
};

// Appends one JSON object a line, flushed at once: the test reads it while the program runs.
class event_log {
public:
    explicit event_log(std::FILE* file) : file_(file) {}
    ~event_log();
    event_log(const event_log&) = delete;
    event_log& operator=(const event_log&) = delete;
    void write(const nlohmann::json& event);

private:
    std::FILE* file_;
};

class script_runner {
public:
    script_runner(std::vector<nlohmann::json> steps, event_log& log) : steps_(std::move(steps)), log_(log) {}
    // Runs steps until one has to wait or the script ends; false once it has ended.
    bool tick(engine& view, clock::time_point now);

private:
    // True when the step is finished; false to be called again on the next tick.
    bool step(engine& view, const nlohmann::json& step, clock::time_point now);
    std::string uri_of(const nlohmann::json& step) const;

    std::vector<nlohmann::json> steps_;
    event_log& log_;
    std::size_t next_ = 0;
    std::optional<clock::time_point> step_started_;
    std::string origin_;  // of the loaded page
    std::string page_uri_;
    std::vector<std::pair<std::string, std::string>> ids_;  // tag, call id
};

// The origin ("scheme://host[:port]") of an absolute URI, or "" when it has none.
std::string origin_of(const std::string& uri);

}  // namespace korvel::standin
