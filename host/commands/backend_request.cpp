#include "commands/backend_request.h"

#include "commands/backend_response.h"
#include "commands/redirect_follower.h"

namespace korvel {

namespace {

// Scheme, host and port (the scheme's default when none is written).
bool same_origin(const url::url& a, const url::url& b) {
    return a.scheme() == b.scheme() && a.hostname() == b.hostname() && a.port() == b.port();
}

}  // namespace

void backend_request(const backend_session& session, const backend_request_args& request,
                     const backend_session::executor& post, command_reply reply) {
    const service_settings& settings = session.settings();
    auto resolved = resolve_backend_url(request.url, settings);
    if (!resolved) return reply(std::move(resolved).take_error());
    const bool sign_out = is_sign_out_url(*resolved);
    auto method = check_backend_method(request.method);
    if (!method) return reply(std::move(method).take_error());
    auto headers = build_backend_headers(request.headers, settings);
    if (!headers) return reply(std::move(headers).take_error());

    auto build = [headers = std::move(*headers), body = request.body.value_or(std::string{}),
                  method = std::move(*method)](const redirect_hop& hop) mutable {
        // As browsers do: after a 301, 302 or 303 the request goes on as a GET.
        if (hop.redirected_by == 301 || hop.redirected_by == 302 || hop.redirected_by == 303) method = "GET";
        http_request out;
        out.method = method;
        out.headers = headers;
        // The page's credentials stay with the origin it addressed, as curl keeps its own:
        // a hop to another scheme, host or port goes without them.
        if (!same_origin(hop.current, hop.first))
            std::erase_if(out.headers, [](const auto& header) { return header.first == "authorization"; });
        if (method == "POST") out.body = body;
        out.max_body = backend_body_limit;
        return out;
    };
    auto finish = [&session, sign_out](http_response& response,
                                       const std::string& final_url) -> result<nlohmann::json> {
        if (response.body_too_large) return fail("Backend response exceeds 16 MB");
        if (response.body_error) return fail("Failed to read backend response: " + *response.body_error);
        auto answer = make_backend_response(response, final_url);
        if (sign_out) session.clear_cookies();
        return to_json(answer);
    };
    follow_redirects(session, std::move(*resolved), redirect_rules{"Backend", backend_redirect_limit, true},
                     std::move(build), std::move(finish), post, std::move(reply));
}

}  // namespace korvel
