#include "commands/fetch_remote_asset.h"

#include "commands/backend_session.h"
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

result<nlohmann::json> fetch_remote_asset(const backend_session& session, const std::string& url) {
    const service_settings& settings = session.settings();
    auto resolved = resolve_asset_url(url, settings);
    if (!resolved) return std::move(resolved).take_error();

    url::url current = std::move(*resolved);
    int redirects = 0;
    for (;;) {
        std::string current_text = current.href();
        http_request hop;
        hop.url = current_text;
        hop.headers = {{"accept", std::string(asset_accept)}};
        hop.max_body = asset_body_limit;
        auto response = session.exchange(std::move(hop), current);
        if (!response) return fail("Asset request failed for " + current_text + ": " + response.error_text());

        if (response->status >= 300 && response->status <= 399) {
            if (redirects > asset_redirect_limit - 1) return fail("Asset redirect limit exceeded for " + current_text);
            auto location = visible_ascii_header(response->header("location"));
            if (!location) return fail("Asset redirect is missing a location for " + current_text);
            auto target = resolve_redirect_target(current, *location, settings);
            if (!target) return std::move(target).take_error();
            // An image request never answers with a redirect it did not follow.
            if (target->kind != redirect_target::outcome::follow)
                return fail("Asset redirect target is not allowed for " + current_text);
            ++redirects;
            current = std::move(*target->next);
            continue;
        }

        if (response->body_too_large) return fail("Asset response exceeds 5 MB");
        if (response->body_error) return fail("Failed to read asset response: " + *response->body_error);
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
        return answer;
    }
}

}  // namespace korvel
