#include "commands/backend_session_state.h"

#include "commands/backend_session.h"

namespace korvel {

nlohmann::json backend_session_state(const backend_session& session) {
    nlohmann::json state{{"hasCookies", cookies::has_cookies(session.cookies())}};
    // Only while the session is kept in memory, so the page can say why a restart signs out.
    if (!session.storage_notice().empty()) state["notice"] = session.storage_notice();
    return state;
}

}  // namespace korvel
