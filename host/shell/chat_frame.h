#pragma once
// The live-chat frame's own origin. The page frames the chat widget there, never on its own
// origin, so the widget's script cannot reach the page, its storage or its bridge; the host
// serves the frame's two files under that origin and nothing else.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/asset_table.h"
#include "shell/origins.h"

namespace korvel::shell {

// The frame's two files: served under its origin only, never under the app's.
inline constexpr std::string_view chat_frame_files[] = {"chat-frame.html", "chat-frame.js"};
bool is_chat_frame_file(std::string_view key);

// True for every address on the chat frame's origin.
bool is_chat_frame_url(std::string_view uri);

// The embedded asset behind an address on the chat frame's origin ("chat-frame.html" or "chat-frame.js"),
// or nothing for any other address.
std::optional<std::string> chat_frame_asset(std::string_view uri);

// That asset, exactly: never a fallback to the page's entry document.
result<served_asset> serve_chat_frame(const asset_table& table, std::string_view uri);

}  // namespace korvel::shell
