#include "commands/backend_request.h"

#include <memory>

#include "commands/backend_response.h"

namespace korvel {

namespace {

// Scheme, host and port (the scheme's default when none is written).
bool same_origin(const url::url& a, const url::url& b) {
    return a.scheme() == b.scheme() && a.hostname() == b.hostname() && a.port() == b.port();
}

// The working state of one call, kept alive by the hop in flight.
struct request_call : std::enable_shared_from_this<request_call> {
    request_call(const backend_session& s, backend_session::executor p, command_reply r)
        : session(s), post(std::move(p)), reply(std::move(r)) {}

    const backend_session& session;
    backend_session::executor post;
    command_reply reply;
    header_list headers;
    std::string body;
    url::url first;
    url::url current;
    std::string current_text;
    std::string method;
    int redirects = 0;
    bool sign_out = false;

    void send() {
        current_text = current.href();
        http_request hop;
        hop.method = method;
        hop.url = current_text;
        hop.headers = headers;
        // The page's credentials stay with the origin it addressed, as curl keeps its own:
        // a hop to another scheme, host or port goes without them.
        if (!same_origin(current, first))
            std::erase_if(hop.headers, [](const auto& header) { return header.first == "authorization"; });
        if (method == "POST") hop.body = body;
        session.exchange(std::move(hop), current, post,
                         [self = shared_from_this()](result<http_response> r) { self->received(std::move(r)); });
    }

    void received(result<http_response> response) {
        if (!response) return reply(fail("Backend request failed for " + current_text + ": " + response.error_text()));
        if (response->status >= 300 && response->status <= 399) {
            if (auto location = visible_ascii_header(response->header("location"))) {
                if (redirects > backend_redirect_limit - 1)
                    return reply(fail("Backend redirect limit exceeded for " + current_text));
                auto target = resolve_redirect_target(current, *location, session.settings());
                if (!target) return reply(std::move(target).take_error());
                if (target->kind == redirect_target::outcome::follow) {
                    ++redirects;
                    current = std::move(*target->next);
                    long status = response->status;
                    if (status == 301 || status == 302 || status == 303) method = "GET";
                    return send();
                }
            }
        }
        if (response->body_error) return reply(fail("Failed to read backend response: " + *response->body_error));
        auto answer = make_backend_response(*response, current_text);
        if (sign_out) cookies::clear_backend_session(session.cookies());
        reply(to_json(answer));
    }
};

}  // namespace

void backend_request(const backend_session& session, backend_request_args request,
                     const backend_session::executor& post, command_reply reply) {
    const service_settings& settings = session.settings();
    auto resolved = resolve_backend_url(request.url, settings);
    if (!resolved) return reply(std::move(resolved).take_error());
    const bool sign_out = is_sign_out_url(*resolved);
    auto method = check_backend_method(request.method);
    if (!method) return reply(std::move(method).take_error());
    auto headers = build_backend_headers(request.headers, settings);
    if (!headers) return reply(std::move(headers).take_error());

    auto call = std::make_shared<request_call>(session, post, std::move(reply));
    call->headers = std::move(*headers);
    call->body = request.body.value_or(std::string{});
    call->first = *resolved;
    call->current = std::move(*resolved);
    call->method = std::move(*method);
    call->sign_out = sign_out;
    call->send();
}

}  // namespace korvel
