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

// The navigation decision cannot tell the window from a frame, so a document load of the
// window outside `app_origin` (the chat widget's origin, which frames may load) is stopped by a
// content rule before its request leaves. Compiles the rule into `store_dir`, adds it to
// `content` and then runs `ready` on the main loop, with the reason when it could not be added.
void install_window_origin_filter(WebKitUserContentManager* content, const std::string& app_origin,
                                  const std::string& store_dir, std::function<void(result<void>)> ready);

}  // namespace korvel::shell::gtk
