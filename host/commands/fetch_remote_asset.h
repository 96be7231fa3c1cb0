#pragma once
// fetch_remote_asset: one service image fetched with the session's cookies and answered as
// a data URL; redirects only within the service, at most 5 MiB.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace korvel {

class backend_session;

inline constexpr std::size_t asset_body_limit = 5242880;
inline constexpr int asset_redirect_limit = 5;

result<nlohmann::json> fetch_remote_asset(const backend_session& session, const std::string& url);

// RFC 4648 §4: base64 with the standard alphabet and "=" padding.
std::string base64_encode(std::string_view bytes);

}  // namespace korvel
