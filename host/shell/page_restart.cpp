/*
 * Limits how often the page is reloaded, remembering only the last restart granted, and marks the
 * reloaded address.
 */
#include "shell/page_restart.h"

namespace korvel::shell {

bool page_restart_rule::should_restart(std::chrono::steady_clock::time_point now) {
    // A refusal leaves last_restart_ alone: after a restart at 0 s, an end at 59 s is refused and
    // one at 60 s granted.
    if (last_restart_ && now - *last_restart_ < page_restart_window) return false;
    last_restart_ = now;
    return true;
}

std::string restarted_entry_url(std::string_view entry_url) {
    const std::size_t hash = entry_url.find('#');
    const std::string_view base = entry_url.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : entry_url.substr(hash);
    const std::size_t question = base.find('?');
    std::string out(base);
    if (question == std::string_view::npos) {
        out += '?';
    } else {
        // The outer ampersands make the search match whole pairs, so "restarted=10" does not
        // count.
        const std::string query = "&" + std::string(base.substr(question + 1)) + "&";
        if (query.find("&" + std::string(page_restarted_pair) + "&") != std::string::npos)
            return std::string(entry_url);
        if (question + 1 < base.size() && base.back() != '&') out += '&';
    }
    out += page_restarted_pair;
    out += fragment;
    return out;
}

}  // namespace korvel::shell
