#pragma once
// backend_session_state: whether the host holds any cookie for the service origin.
#include <nlohmann/json.hpp>

namespace korvel {

class backend_session;

nlohmann::json backend_session_state(const backend_session& session);

}  // namespace korvel
