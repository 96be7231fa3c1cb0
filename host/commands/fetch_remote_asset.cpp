#include "commands/fetch_remote_asset.h"

#include "commands/backend_session.h"
#include "core/request_rules.h"

namespace korvel {

std::string base64_encode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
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
        answer["dataUrl"] = "data:" + type + ";base64," + base64_encode(response->body);
        return answer;
    }
}

}  // namespace korvel
