#include "commands/backend_request.h"

#include "commands/backend_response.h"
#include "commands/backend_session.h"

namespace korvel {

result<nlohmann::json> backend_request(const backend_session& session, const backend_request_args& request) {
    const service_settings& settings = session.settings();
    auto resolved = resolve_backend_url(request.url, settings);
    if (!resolved) return std::move(resolved).take_error();
    const bool sign_out = is_sign_out_url(*resolved);
    auto method = check_backend_method(request.method);
    if (!method) return std::move(method).take_error();
    const std::string body = request.body.value_or(std::string{});
    auto headers = build_backend_headers(request.headers, settings);
    if (!headers) return std::move(headers).take_error();

    url::url current = std::move(*resolved);
    std::string current_method = std::move(*method);
    int redirects = 0;
    for (;;) {
        std::string current_text = current.href();
        http_request hop;
        hop.method = current_method;
        hop.url = current_text;
        hop.headers = *headers;
        if (current_method == "POST") hop.body = body;
        auto response = session.exchange(std::move(hop), current);
        if (!response) return fail("Backend request failed for " + current_text + ": " + response.error_text());

        if (response->status >= 300 && response->status <= 399) {
            auto location = visible_ascii_header(response->header("location"));
            if (location) {
                if (redirects > backend_redirect_limit - 1)
                    return fail("Backend redirect limit exceeded for " + current_text);
                auto target = resolve_redirect_target(current, *location, settings);
                if (!target) return std::move(target).take_error();
                if (target->kind == redirect_target::outcome::follow) {
                    ++redirects;
                    current = std::move(*target->next);
                    long status = response->status;
                    if (status == 301 || status == 302 || status == 303) current_method = "GET";
                    continue;
                }
            }
        }

        if (response->body_error) return fail("Failed to read backend response: " + *response->body_error);
        auto answer = make_backend_response(*response, std::move(current_text));
        if (sign_out) cookies::clear_backend_session(session.cookies());
        return to_json(answer);
    }
}

}  // namespace korvel
