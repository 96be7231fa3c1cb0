#include "commands/backend_session_state.h"

#include "commands/backend_session.h"

namespace korvel {

nlohmann::json backend_session_state(const backend_session& session) {
    return nlohmann::json{{"hasCookies", cookies::has_cookies(session.cookies())}};
}

}  // namespace korvel
