#include "commands/backend_response.h"

#include "commands/http_client.h"
#include "core/request_rules.h"

namespace korvel {

std::string utf8_with_replacement(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        // Encoding Standard: a bad continuation byte ends the sequence and is read again.
        std::size_t j = i + 1;
        std::size_t seen = 0;
        while (seen < need && j < n) {
            unsigned char c = at(j);
            if (c < lower || c > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++j;
            ++seen;
        }
        if (seen == need)
            out.append(bytes.substr(i, j - i));
        else
            out += replacement;
        i = j;
    }
    return out;
}

backend_response make_backend_response(http_response& response, std::string final_url) {
    backend_response answer;
    answer.status = response.status;
    answer.ok = response.status >= 200 && response.status <= 299;
    answer.final_url = std::move(final_url);
    answer.content_type = visible_ascii_header(response.header("content-type"));
    answer.body = utf8_with_replacement(response.body);
    return answer;
}

nlohmann::json to_json(const backend_response& response) {
    nlohmann::json json = nlohmann::json::object();
    json["status"] = response.status;
    json["ok"] = response.ok;
    json["finalUrl"] = response.final_url;
    json["contentType"] = response.content_type ? nlohmann::json(*response.content_type) : nlohmann::json(nullptr);
    json["body"] = response.body;
    return json;
}

}  // namespace korvel
