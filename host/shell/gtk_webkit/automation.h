#pragma once
// WebDriver sessions for the end-to-end tests: only a start with the test flag opens the
// web context to automation, and a session then drives the one window's view.
#include <string>

#include <webkit2/webkit2.h>

namespace korvel::shell::gtk {

// Allows automation on `context`; each session is told `name` and `version` and gets the
// view that `*view` holds by then (the shell creates it right after).
void allow_automation(WebKitWebContext* context, const std::string& name, const std::string& version,
                      WebKitWebView* const* view);

}  // namespace korvel::shell::gtk
