#pragma once
// The one script WebView2 runs at the start of every document. WebView2 has no private script
// world, so the shared bridge scripts run in the page's own world inside one closure that
// keeps the engine's message port, the secret and the reply function out of the page's reach.
#include <string>
#include <string_view>

namespace korvel::shell::win32 {

std::string document_start_script(std::string_view secret, std::string_view app_origin);

}  // namespace korvel::shell::win32
