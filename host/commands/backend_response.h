#pragma once
// The answer record of backend_request and backend_upload_file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace korvel {

struct http_response;

// The largest decoded answer body of backend_request and backend_upload_file (the service's
// largest page is far below it): a small compressed answer cannot grow into gigabytes.
inline constexpr std::size_t backend_body_limit = 16777216;

struct backend_response {
    long status = 0;
    bool ok = false;
    std::string final_url;
    std::optional<std::string> content_type;
    std::string body;  // valid UTF-8
};

// Status, Content-Type rule and UTF-8 body of a final response read whole.
backend_response make_backend_response(http_response& response, std::string final_url);

nlohmann::json to_json(const backend_response& response);

}  // namespace korvel
