#include "commands/backend_response.h"

#include "commands/http_client.h"
#include "core/request_rules.h"

namespace korvel {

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
