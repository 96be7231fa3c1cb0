#pragma once
// The live-chat frame's own origin. The page frames the chat widget there, never on its own
// origin, so the widget's script cannot reach the page, its storage or its bridge; the host
// serves the frame's two files under that origin, its stylesheet of the page's Chinese faces
// and the font files that stylesheet names, and nothing else.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/asset_table.h"
#include "shell/origins.h"

namespace korvel::shell {

// The frame's two files: served under its origin only, never under the app's.
inline constexpr std::string_view chat_frame_files[] = {"chat-frame.html", "chat-frame.js"};
bool is_chat_frame_file(std::string_view key);

// The frame's faces: a stylesheet of the page's own @font-face rules whose url()s are asset keys
// ("assets/x.woff2"). The fonts are the page's files too, so both stay on the app's origin.
inline constexpr std::string_view chat_frame_fonts_sheet = "chat-frame-fonts.css";

// The asset keys a frame stylesheet names: its url()s, less data: and any with a scheme, a
// leading "/" or a "..".
std::vector<std::string> chat_frame_font_files(std::string_view sheet);

// True for every address on the chat frame's origin.
bool is_chat_frame_url(std::string_view uri);

// The asset key an address on the chat frame's origin asks for (its path, without query or
// fragment), or nothing for an address on another origin.
std::optional<std::string> chat_frame_path(std::string_view uri);

// The frame's files, its stylesheet and the fonts that stylesheet names, exactly: any other
// address fails, never a fallback to the page's entry document.
result<served_asset> serve_chat_frame(const asset_table& table, std::string_view uri);

}  // namespace korvel::shell
