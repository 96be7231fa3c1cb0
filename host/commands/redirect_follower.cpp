#include "commands/redirect_follower.h"

#include <memory>

#include "core/request_rules.h"

namespace korvel {

namespace {

// The working state of one call, kept alive by the hop in flight.
struct redirect_call : std::enable_shared_from_this<redirect_call> {
    redirect_call(const backend_session& s, url::url start, redirect_rules r, hop_builder b, hop_finisher f,
                  backend_session::executor p, command_reply reply)
        : session(s),
          rules(std::move(r)),
          build(std::move(b)),
          finish(std::move(f)),
          post(std::move(p)),
          reply(std::move(reply)),
          first(start),
          current(std::move(start)),
          generation(s.cookies().generation()) {}

    const backend_session& session;
    redirect_rules rules;
    hop_builder build;
    hop_finisher finish;
    backend_session::executor post;
    command_reply reply;
    url::url first;
    url::url current;
    std::string current_text;
    int redirects = 0;
    long redirected_by = 0;
    // Every hop belongs to the cookie session the first one was sent in.
    std::uint64_t generation;

    void send() {
        current_text = current.href();
        http_request hop = build(redirect_hop{first, current, redirected_by});
        hop.url = current_text;
        session.exchange(std::move(hop), current, generation, post,
                         [self = shared_from_this()](result<http_response> r) { self->received(std::move(r)); });
    }

    // A 3xx answer that ends the chain: the answer itself, or a failure saying why.
    void unfollowed(http_response& response, const std::string& why) {
        if (rules.answer_unfollowed) return reply(finish(response, current_text));
        reply(fail(rules.what + " redirect " + why + " for " + current_text));
    }

    void received(result<http_response> response) {
        if (!response)
            return reply(fail(rules.what + " request failed for " + current_text + ": " + response.error_text()));
        if (response->status < 300 || response->status > 399) return reply(finish(*response, current_text));
        auto location = visible_ascii_header(response->header("location"));
        if (!location) return unfollowed(*response, "is missing a location");
        if (redirects >= rules.limit) return reply(fail(rules.what + " redirect limit exceeded for " + current_text));
        auto target = resolve_redirect_target(current, *location, session.settings());
        if (!target) return reply(std::move(target).take_error());
        if (target->kind != redirect_target::outcome::follow) return unfollowed(*response, "target is not allowed");
        ++redirects;
        redirected_by = response->status;
        current = std::move(*target->next);
        send();
    }
};

}  // namespace

void follow_redirects(const backend_session& session, url::url start, redirect_rules rules, hop_builder build,
                      hop_finisher finish, const backend_session::executor& post, command_reply reply) {
    auto call = std::make_shared<redirect_call>(session, std::move(start), std::move(rules), std::move(build),
                                                std::move(finish), post, std::move(reply));
    call->send();
}

}  // namespace korvel
