#pragma once
// The application id: it names the per-user folders, the single-instance channel, the
// program name GTK reports, and the desktop entry (packaging/one.zentiro.client.desktop).
#include <string_view>

namespace korvel {

inline constexpr std::string_view app_identifier = "one.zentiro.client";

}  // namespace korvel
