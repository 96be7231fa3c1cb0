#pragma once
// The web view's navigation, response and download decisions (see shell/navigation_policy.h).
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "core/result.h"
#include "shell/navigation_policy.h"

namespace korvel::shell::gtk {

struct web_view_policy {
    navigation_rules rules;
    std::function<void(const std::string&)> note;                     // trace line
    std::function<result<void>(const std::string&)> open_externally;  // the system's handler
};

// Decides every navigation, new-window request and response of `view`, and cancels every
// download `context` would start. The policy lives as long as the view.
void install_web_view_policy(WebKitWebView* view, WebKitWebContext* context, web_view_policy policy);

}  // namespace korvel::shell::gtk
