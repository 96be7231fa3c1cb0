#include "shell/content_security_policy.h"

#include <string_view>

#include "shell/chat_frame.h"

namespace korvel::shell {

namespace {

// scheme://host[:port] of an absolute URL, or empty.
std::string origin_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    auto end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, end));
}

}  // namespace

std::string content_security_policy(const service_settings& s) {
    const std::string chat = origin_of(s.chat_widget_url);
    std::string images = "'self' data: blob: " + s.origin;
    for (const auto& host : {s.www_host, s.bare_domain})
        if (!host.empty()) images += " https://" + host;
    // The chat frame's document is inline (srcdoc) and so runs under this policy too: its
    // inline bootstrap script and style, and the widget's own origin, must be allowed.
    std::string policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
    if (!chat.empty()) policy += " " + chat;
    policy += "; style-src 'self' 'unsafe-inline'";
    if (!chat.empty()) policy += " " + chat;
    policy += "; font-src 'self' data:; img-src " + images;
    if (!chat.empty()) policy += " " + chat;
    policy += "; connect-src 'self'";
    if (!chat.empty()) policy += " " + chat;
    policy += "; frame-src 'self' about: data: " + std::string(chat_frame_origin_url);
    if (!chat.empty()) policy += " " + chat;
    policy += "; media-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; worker-src 'none'";
    return policy;
}

}  // namespace korvel::shell
