#include "commands/reset_backend_session.h"

#include "commands/backend_session.h"

namespace korvel {

nlohmann::json reset_backend_session(const backend_session& session) {
    session.clear_cookies();
    return nullptr;
}

}  // namespace korvel
