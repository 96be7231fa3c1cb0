#pragma once
// The Content-Security-Policy sent with every embedded asset.
#include <string>

#include "core/settings.h"

namespace korvel::shell {

// The origin the chat widget may come from: the widget's origin over https, or over plain
// http only when its host is a loopback name (a local stand-in). Empty otherwise.
std::string chat_widget_origin(const service_settings& settings);

// The page's: no inline scripts; frames only from the chat frame's own origin.
std::string content_security_policy(const service_settings& settings);

// The chat frame's files: scripts of its own and over https (plain http only from a loopback
// widget origin), no plugins, no base rewriting.
std::string chat_frame_security_policy(const service_settings& settings);

}  // namespace korvel::shell
