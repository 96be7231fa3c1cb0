#pragma once
// The Content-Security-Policy the page is served with.
#include <string>

#include "core/settings.h"

namespace korvel::shell {

// Own scripts, styles and fonts; data: images and the service's images; the live-chat
// frame and what its widget loads from the widget's origin; nothing else.
std::string content_security_policy(const service_settings& settings);

}  // namespace korvel::shell
