#include "shell/content_security_policy.h"

#include <string_view>

#include "core/url.h"
#include "shell/chat_frame.h"

namespace korvel::shell {

namespace {

// 127.x.y.z written as four decimal numbers up to 255.
bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    while (true) {
        auto dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// RFC 6761 and the loopback address blocks: names that never leave the machine.
bool is_loopback_host(std::string_view host) {
    return host == "localhost" || host.ends_with(".localhost") || host == "[::1]" || is_loopback_ipv4(host);
}

}  // namespace

std::string chat_widget_origin(const service_settings& s) {
    auto widget = url::url::parse(s.chat_widget_url);
    if (!widget || widget->hostname().empty()) return {};
    if (widget->scheme() == "https") return widget->origin();
    if (widget->scheme() == "http" && is_loopback_host(widget->hostname())) return widget->origin();
    return {};
}

std::string content_security_policy(const service_settings& s) {
    std::string images = "'self' data: blob: " + s.origin;
    for (const auto& host : {s.www_host, s.bare_domain})
        if (!host.empty()) images += " https://" + host;
    // Inline scripts would let injected markup run next to the bridge; React's inline style
    // attributes still need 'unsafe-inline' for styles. The widget runs in the chat frame, on
    // the host's chat origin: the page itself loads nothing from the widget's origin.
    std::string policy = "default-src 'self'; script-src 'self'";
    policy += "; style-src 'self' 'unsafe-inline'";
    policy += "; font-src 'self' data:; img-src " + images;
    policy += "; connect-src 'self'";
    // A frame of the app's own origin could reach the page's objects: only the chat frame's
    // origin, and the widget's (cross-origin too) for what it frames.
    const std::string widget = chat_widget_origin(s);
    policy += "; frame-src " + std::string(chat_frame_origin_url) + (widget.empty() ? "" : " " + widget);
    policy += "; media-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; worker-src 'none'";
    // Framed one level down, a document of the app's origin would share the top page's bridge.
    policy += "; frame-ancestors 'none'";
    return policy;
}

std::string chat_frame_security_policy(const service_settings& s) {
    // The widget brings its own scripts over https; plain http only from a loopback stand-in.
    const std::string widget = chat_widget_origin(s);
    std::string policy = "script-src 'self' https:";
    if (widget.rfind("http://", 0) == 0) policy += " " + widget;
    // The widget's own frames only: never the app's origin, whose documents would reach the bridge.
    policy += "; frame-src " + (widget.empty() ? std::string("'none'") : widget);
    return policy + "; object-src 'none'; base-uri 'none'";
}

}  // namespace korvel::shell
