#include "shell/navigation_policy.h"

#include <algorithm>

#include "core/text.h"

#include "shell/link_policy.h"

namespace korvel::shell {

namespace {

// RFC 6266: disposition-type is a case-insensitive token before any parameter.
bool is_attachment(std::string_view disposition) {
    disposition = disposition.substr(std::min(disposition.find_first_not_of(text::blank), disposition.size()));
    constexpr std::string_view word = "attachment";
    if (!text::ascii_iequals(disposition.substr(0, word.size()), word)) return false;
    if (disposition.size() == word.size()) return true;
    const char next = disposition[word.size()];
    return next == ';' || next == ' ' || next == '\t';
}

bool is_frame_url(std::string_view uri, const navigation_rules& rules) {
    // A srcdoc frame's document has no address of its own; it runs under the page's policy.
    return uri == "about:srcdoc" || (!rules.frame_origin.empty() && is_app_url(uri, rules.frame_origin)) ||
           (!rules.widget_origin.empty() && is_app_url(uri, rules.widget_origin));
}

}  // namespace

navigation_decision decide_navigation(const navigation_request& request, const navigation_rules& rules) {
    if (request.new_window) {
        // No second window: only a user's own action reaches the system's handler.
        if (!request.user_gesture) return {};
        auto address = opener_address(request.uri);
        if (!address) return {};
        return {navigation_verdict::open_externally, std::move(*address)};
    }
    if (is_app_url(request.uri, rules.app_origin) || is_frame_url(request.uri, rules))
        return {navigation_verdict::load, {}};
    return {};
}

bool response_allowed(const response_facts& response, const navigation_rules& rules) {
    if (!response.displayable || is_attachment(response.content_disposition)) return false;
    // The app's documents fill the window only: framed, they would share the page's bridge.
    if (response.main_frame) return is_app_url(response.uri, rules.app_origin);
    return is_frame_url(response.uri, rules);
}

}  // namespace korvel::shell
