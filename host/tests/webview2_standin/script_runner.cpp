#include "script_runner.h"

#include <random>
#include <stdexcept>

namespace korvel::standin {

namespace {

using namespace std::chrono_literals;

std::string fresh_id() {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += digits[random() % 16];
    return id;
}

std::chrono::milliseconds timeout_of(const nlohmann::json& step, int fallback_ms) {
    return std::chrono::milliseconds(step.value("timeout_ms", fallback_ms));
}

// The reply the program posted for call `id`, if any: a JSON object carrying that id.
const nlohmann::json* reply_for(engine& view, const std::string& id) {
    for (const auto& message : view.posted()) {
        if (message.is_object() && message.value("id", "") == id) return &message;
    }
    return nullptr;
}

}  // namespace

std::string origin_of(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return "";
    const auto end = uri.find_first_of("/?#", scheme + 3);
    return uri.substr(0, end);
}

event_log::~event_log() {
    if (file_) std::fclose(file_);
}

void event_log::write(const nlohmann::json& event) {
    if (!file_) return;
    const auto line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

std::string script_runner::uri_of(const nlohmann::json& step) const {
    if (step.contains("uri")) return step.at("uri").get<std::string>();
    return origin_ + step.at("path").get<std::string>();
}

bool script_runner::tick(engine& view, clock::time_point now) {
    while (next_ < steps_.size()) {
        const auto& current = steps_[next_];
        if (!step_started_) step_started_ = now;
        bool done = false;
        try {
            done = step(view, current, now);
        } catch (const std::exception& failure) {
            log_.write({{"event", "error"}, {"step", current}, {"message", failure.what()}});
            done = true;
        }
        if (!done) return true;
        step_started_.reset();
        ++next_;
    }
    if (next_ == steps_.size()) {
        log_.write({{"event", "done"}});
        ++next_;
    }
    return false;
}

bool script_runner::step(engine& view, const nlohmann::json& step, clock::time_point now) {
    const auto op = step.at("op").get<std::string>();
    const auto waited = now - *step_started_;
    if (op == "load") {
        const auto uri = view.navigated();
        if (!uri) {
            if (waited < timeout_of(step, 60'000)) return false;
            log_.write({{"event", "load"}, {"navigated", false}});
            return true;
        }
        page_uri_ = *uri;
        origin_ = origin_of(*uri);
        nlohmann::json event{{"event", "load"}, {"navigated", true}, {"uri", *uri}, {"setup", view.setup()}};
        event["cancelled"] = view.navigation_starting(*uri, false);
        if (!event["cancelled"].get<bool>()) {
            event["response"] = view.request(*uri, "");
            view.navigation_completed(event["response"].value("status", 0) == 200);
        }
        log_.write(event);
        return true;
    }
    if (op == "request") {
        const auto uri = uri_of(step);
        log_.write({{"event", "request"}, {"uri", uri}, {"response", view.request(uri, step.value("fault", ""))}});
        return true;
    }
    if (op == "post") {
        const auto tag = step.at("tag").get<std::string>();
        const auto id = fresh_id();
        ids_.emplace_back(tag, id);
        const auto secret = view.bridge_secret();
        const bool right = step.value("secret", "right") == "right";
        const auto source = step.value("source", "top") == "top" ? page_uri_ : step.at("source").get<std::string>();
        nlohmann::json call = step.at("call");
        view.post_web_message(source,
                              view.bridge_message(call, id, right ? secret.value_or("") : "0123456789abcdef0123"));
        log_.write({{"event", "post"}, {"tag", tag}, {"source", source}, {"secret_found", secret.has_value()}});
        return true;
    }
    if (op == "reply") {
        const auto tag = step.at("tag").get<std::string>();
        std::string id;
        for (const auto& [known, call_id] : ids_)
            if (known == tag) id = call_id;
        const bool none_expected = step.value("expect", "") == "none";
        const auto* reply = reply_for(view, id);
        // A call that must stay unanswered is given the whole time before it counts as such.
        if ((!reply || none_expected) && waited < timeout_of(step, none_expected ? 3'000 : 30'000)) return false;
        log_.write({{"event", "reply"}, {"tag", tag}, {"reply", reply ? *reply : nlohmann::json()}});
        return true;
    }
    if (op == "navigate") {
        const auto uri = uri_of(step);
        log_.write({{"event", "navigate"},
                    {"uri", uri},
                    {"cancelled", view.navigation_starting(uri, step.value("user", true))}});
        return true;
    }
    if (op == "frame_navigate") {
        const auto uri = uri_of(step);
        log_.write({{"event", "frame_navigate"}, {"uri", uri}, {"cancelled", view.frame_navigation_starting(uri)}});
        return true;
    }
    if (op == "new_window") {
        log_.write({{"event", "new_window"}, {"uri", uri_of(step)}, {"answer", view.new_window(uri_of(step))}});
        return true;
    }
    if (op == "permission") {
        log_.write({{"event", "permission"},
                    {"kind", step.at("kind")},
                    {"answer", view.permission(uri_of(step), step.at("kind").get<int>())}});
        return true;
    }
    if (op == "download") {
        log_.write({{"event", "download"}, {"uri", uri_of(step)}, {"answer", view.download(uri_of(step))}});
        return true;
    }
    if (op == "crash") {
        log_.write({{"event", "crash"}, {"answer", view.crash()}});
        return true;
    }
    if (op == "minimize") {
        view.minimize();
        log_.write({{"event", "minimize"}, {"window", view.window_state()}});
        return true;
    }
    if (op == "wait_restored") {
        auto state = view.window_state();
        if (state.value("iconic", true) && waited < timeout_of(step, 30'000)) return false;
        log_.write({{"event", "restored"}, {"window", state}});
        return true;
    }
    if (op == "mark") {
        log_.write({{"event", "mark"}, {"name", step.at("name")}});
        return true;
    }
    if (op == "pause") return waited >= std::chrono::milliseconds(step.at("ms").get<int>());
    if (op == "close") {
        log_.write({{"event", "close"}});
        view.close();
        return true;
    }
    throw std::invalid_argument("unknown step " + op);
}

}  // namespace korvel::standin
