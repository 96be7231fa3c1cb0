#pragma once
// fetch_remote_asset: one service image fetched with the session's cookies and answered as
// a data URL; redirects only within the service, at most 5 MiB.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/backend_session.h"
#include "commands/dispatcher.h"
#include "core/result.h"

namespace korvel {

inline constexpr std::size_t asset_body_limit = 5242880;
inline constexpr int asset_redirect_limit = 5;

// Answers through `reply`, once; steps after each network wait run through `post`.
void fetch_remote_asset(const backend_session& session, const std::string& url, const backend_session::executor& post,
                        command_reply reply);

// RFC 4648 §4: base64 with the standard alphabet and "=" padding.
std::string base64_encode(std::string_view bytes);

}  // namespace korvel
