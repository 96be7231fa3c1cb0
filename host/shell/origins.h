#pragma once
// The page's and the chat frame's own origins, which the backend serves from the embedded
// assets and which never reach the network. WebKitGTK takes a scheme of the program's own;
// WebView2 answers plain http requests for names under .localhost through its resource filter
// (.localhost is a secure context there and never leaves the machine).
#include <string_view>

namespace korvel::shell {

#if defined(_WIN32)
inline constexpr std::string_view app_origin_url = "http://app.korvel.localhost";
inline constexpr std::string_view chat_frame_origin_url = "http://chat.korvel.localhost";
#else
inline constexpr std::string_view app_origin_url = "korvel://app";
inline constexpr std::string_view chat_frame_origin_url = "korvel://chat";
#endif

}  // namespace korvel::shell
