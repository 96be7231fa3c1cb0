#pragma once
// backend_request: one page or action request to the service, redirects followed within
// the service, the final body answered as text.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/backend_session.h"
#include "commands/dispatcher.h"
#include "core/request_rules.h"
#include "core/result.h"

namespace korvel {

struct backend_request_args {
    std::string method;
    std::string url;
    std::optional<std::string> body;
    header_list headers;  // as the caller spelled them
};

inline constexpr int backend_redirect_limit = 5;

// Answers through `reply`, once; network waits happen on the client's I/O thread and every
// step after one runs through `post`.
void backend_request(const backend_session& session, const backend_request_args& request,
                     const backend_session::executor& post, command_reply reply);

}  // namespace korvel
