/*
 * Takes each message the private world posts through a fixed series of checks: the page's address,
 * then the secret and shape, then the kind. Notifications and links go straight to the backend and
 * get no answer. A call is answered through reply(), either at once for a refusal, or later from a
 * callback of the file dialog or the dispatcher. Those callbacks hold a plain pointer to the
 * router, so it has to outlive them.
 */
#include "shell/bridge_router.h"

#include <cstdio>

#include "shell/bridge_protocol.h"
#include "shell/link_policy.h"

namespace korvel::shell {

bridge_router::bridge_router(shell_backend& backend, chosen_files& chosen, std::string origin, std::string secret,
                             trace_sink trace)
    : backend_(backend),
      chosen_(chosen),
      origin_(std::move(origin)),
      secret_(std::move(secret)),
      trace_(std::move(trace)) {}

void bridge_router::set_dispatcher(std::unique_ptr<dispatcher> commands) { commands_ = std::move(commands); }

// An empty sink turns tracing off, so callers need no check of their own.
void bridge_router::note(const std::string& line) const {
    if (trace_) trace_(line);
}

void bridge_router::on_message(const std::string& message, const std::string& page_uri) {
    // The private world exists only in the top frame, but the top frame may have been
    // pointed elsewhere: the web view's own URI decides.
    if (!is_app_url(page_uri, origin_)) {
        note("bridge-refused foreign page " + page_uri);
        return;
    }
    // A message that fails here is only traced: no call was read from it, so there is no id to
    // settle.
    auto parsed = parse_bridge_message(message, secret_);
    if (!parsed) {
        note("bridge-refused " + parsed.error_text());
        return;
    }
    if (auto* shown = std::get_if<page_notification>(&parsed.value())) {
        note("notification " + shown->title);
        backend_.show_notification(shown->title, shown->body);
        return;
    }
    if (auto* link = std::get_if<open_link>(&parsed.value())) {
        auto address = opener_address(link->url);
        if (!address) {
            note("opener-refused " + link->url);
            return;
        }
        note(open_externally([this](const std::string& uri) { return backend_.open_uri(uri); }, *address));
        return;
    }
    // The two kinds handled above have returned, so a call is what remains. A kind added to the
    // variant needs its own branch before this line, or std::get throws.
    auto call = std::get<bridge_call>(std::move(parsed).value());
    note("bridge-call " + call.command);
    if (!call.args.is_object()) {
        reply(call.id, call.command,
              fail("invalid args for command `" + call.command + "`: expected an object of named arguments"));
        return;
    }
    if (call.command == dialog_open_command) {
        auto options = parse_dialog_options(call.args);
        if (!options) {
            reply(call.id, call.command, std::move(options).take_error());
            return;
        }
        // Copied out because `options` is gone once this function returns, and the callback may
        // run after that.
        const bool multiple = options->multiple;
        // Picked paths are recorded before the reply leaves, so the page never learns a path that
        // is not yet on record. A cancel records nothing but still replies, which settles the
        // page's promise.
        backend_.open_file_dialog(*options, [this, id = call.id, cmd = call.command,
                                             multiple](std::optional<std::vector<std::string>> paths) {
            // Only what the user picked here may later be uploaded.
            if (paths)
                for (const auto& p : *paths) chosen_.record(p);
            reply(id, cmd, dialog_answer(paths, multiple));
        });
        return;
    }
    // Matches the prefix only, so it has to come after the dialog branch. "plugin:dialog|save",
    // for instance, ends here and never reaches the dispatcher.
    if (call.command.rfind("plugin:", 0) == 0) {
        reply(call.id, call.command, fail(call.command + " not allowed"));
        return;
    }
    if (!commands_) {
        reply(call.id, call.command, fail("host commands are not ready"));
        return;
    }
    // The arguments are moved away, while id and command are copied into the callback, because
    // `call` does not live until the answer comes.
    commands_->invoke(
        call.command, std::move(call.args), [this, id = call.id, cmd = call.command](result<nlohmann::json> answer) {
            // Called on a worker thread: the web view is touched on the main thread only.
            backend_.post_to_main([this, id, cmd, answer = std::move(answer)]() mutable { reply(id, cmd, answer); });
        });
}

void bridge_router::reply(const std::string& id, const std::string& command, const result<nlohmann::json>& answer) {
    note("bridge-reply " + command + (answer ? " ok" : " error " + answer.error_text()));
    // The page shows a short message for a failed command; its technical text stays here.
    if (!answer) std::fprintf(stderr, "korvel: %s failed: %s\n", command.c_str(), answer.error_text().c_str());
    backend_.post_bridge_reply(bridge_reply_text(id, answer));
}

}  // namespace korvel::shell
