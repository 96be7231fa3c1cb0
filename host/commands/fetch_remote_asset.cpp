#include "commands/fetch_remote_asset.h"

#include <memory>

#include "core/request_rules.h"

namespace korvel {

namespace {

// Appends the base64 form of `bytes` to `out` (written in place: assets reach 5 MiB).
void append_base64(std::string& out, std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t pos = out.size();
    out.resize(pos + (bytes.size() + 2) / 3 * 4);
    char* dst = out.data() + pos;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = std::uint32_t{src[i]} << 16 | std::uint32_t{src[i + 1]} << 8 | src[i + 2];
        *dst++ = alphabet[v >> 18 & 63];
        *dst++ = alphabet[v >> 12 & 63];
        *dst++ = alphabet[v >> 6 & 63];
        *dst++ = alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t{src[i]} << 16 | (rest == 2 ? std::uint32_t{src[i + 1]} << 8 : 0);
        *dst++ = alphabet[v >> 18 & 63];
        *dst++ = alphabet[v >> 12 & 63];
        *dst++ = rest == 2 ? alphabet[v >> 6 & 63] : '=';
        *dst++ = '=';
    }
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

namespace {

// The working state of one call, kept alive by the hop in flight.
struct asset_call : std::enable_shared_from_this<asset_call> {
    asset_call(const backend_session& s, backend_session::executor p, command_reply r)
        : session(s), post(std::move(p)), reply(std::move(r)) {}

    const backend_session& session;
    backend_session::executor post;
    command_reply reply;
    url::url current;
    std::string current_text;
    int redirects = 0;

    void send() {
        current_text = current.href();
        http_request hop;
        hop.url = current_text;
        hop.headers = {{"accept", std::string(asset_accept)}};
        hop.max_body = asset_body_limit;
        session.exchange(std::move(hop), current, post,
                         [self = shared_from_this()](result<http_response> r) { self->received(std::move(r)); });
    }

    void received(result<http_response> response) {
        if (!response) return reply(fail("Asset request failed for " + current_text + ": " + response.error_text()));
        if (response->status >= 300 && response->status <= 399) {
            if (redirects > asset_redirect_limit - 1)
                return reply(fail("Asset redirect limit exceeded for " + current_text));
            auto location = visible_ascii_header(response->header("location"));
            if (!location) return reply(fail("Asset redirect is missing a location for " + current_text));
            auto target = resolve_redirect_target(current, *location, session.settings());
            if (!target) return reply(std::move(target).take_error());
            // An image request never answers with a redirect it did not follow.
            if (target->kind != redirect_target::outcome::follow)
                return reply(fail("Asset redirect target is not allowed for " + current_text));
            ++redirects;
            current = std::move(*target->next);
            return send();
        }
        if (response->body_too_large) return reply(fail("Asset response exceeds 5 MB"));
        if (response->body_error) return reply(fail("Failed to read asset response: " + *response->body_error));
        const std::string type = asset_media_type(response->header("content-type"));
        nlohmann::json answer = nlohmann::json::object();
        answer["status"] = response->status;
        answer["ok"] = response->status >= 200 && response->status <= 299;
        answer["finalUrl"] = current_text;
        answer["contentType"] = type;
        std::string data_url = "data:" + type + ";base64,";
        data_url.reserve(data_url.size() + (response->body.size() + 2) / 3 * 4);
        append_base64(data_url, response->body);
        answer["dataUrl"] = std::move(data_url);
        reply(std::move(answer));
    }
};

}  // namespace

void fetch_remote_asset(const backend_session& session, const std::string& url, const backend_session::executor& post,
                        command_reply reply) {
    auto resolved = resolve_asset_url(url, session.settings());
    if (!resolved) return reply(std::move(resolved).take_error());
    auto call = std::make_shared<asset_call>(session, post, std::move(reply));
    call->current = std::move(*resolved);
    call->send();
}

}  // namespace korvel
