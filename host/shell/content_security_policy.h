#pragma once
// The Content-Security-Policy sent with every embedded asset.
#include <string>

#include "core/settings.h"

namespace korvel::shell {

// The origin the chat frame may come from: the chat widget's origin over https, or over
// plain http only when its host is a loopback name (a local stand-in). Empty otherwise.
std::string chat_frame_origin(const service_settings& settings);

// No inline scripts; frames only from the chat frame's origin.
std::string content_security_policy(const service_settings& settings);

}  // namespace korvel::shell
