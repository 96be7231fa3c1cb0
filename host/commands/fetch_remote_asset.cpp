#include "commands/fetch_remote_asset.h"

#include "commands/redirect_follower.h"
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

result<nlohmann::json> asset_answer(http_response& response, const std::string& final_url) {
    if (response.body_too_large) return fail("Asset response exceeds 5 MB");
    if (response.body_error) return fail("Failed to read asset response: " + *response.body_error);
    const std::string type = asset_media_type(response.header("content-type"));
    nlohmann::json answer = nlohmann::json::object();
    answer["status"] = response.status;
    answer["ok"] = response.status >= 200 && response.status <= 299;
    answer["finalUrl"] = final_url;
    answer["contentType"] = type;
    std::string data_url = "data:" + type + ";base64,";
    data_url.reserve(data_url.size() + (response.body.size() + 2) / 3 * 4);
    append_base64(data_url, response.body);
    answer["dataUrl"] = std::move(data_url);
    return answer;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

void fetch_remote_asset(const backend_session& session, const std::string& url, const backend_session::executor& post,
                        command_reply reply) {
    auto resolved = resolve_asset_url(url, session.settings());
    if (!resolved) return reply(std::move(resolved).take_error());
    auto build = [](const redirect_hop&) {
        http_request hop;
        hop.headers = {{"accept", std::string(asset_accept)}};
        hop.max_body = asset_body_limit;
        return hop;
    };
    // An image request never answers with a redirect it did not follow.
    follow_redirects(session, std::move(*resolved), redirect_rules{"Asset", asset_redirect_limit, false},
                     std::move(build), asset_answer, post, std::move(reply));
}

}  // namespace korvel
