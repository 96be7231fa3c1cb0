#pragma once
// reset_backend_session: forgets the service origin's cookies (jar and file) without
// signing out at the service.
#include <nlohmann/json.hpp>

namespace korvel {

class backend_session;

nlohmann::json reset_backend_session(const backend_session& session);

}  // namespace korvel
