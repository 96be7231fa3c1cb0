#pragma once
// backend_request: one page or action request to the service, redirects followed within
// the service, the final body answered as text.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/request_rules.h"
#include "core/result.h"

namespace korvel {

class backend_session;

struct backend_request_args {
    std::string method;
    std::string url;
    std::optional<std::string> body;
    header_list headers;  // as the caller spelled them
};

inline constexpr int backend_redirect_limit = 5;

result<nlohmann::json> backend_request(const backend_session& session, const backend_request_args& request);

}  // namespace korvel
