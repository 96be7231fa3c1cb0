#include "shell/link_policy.h"

#include <array>
#include <cctype>
#include <string>

namespace korvel::shell {

namespace {

// URL Standard, scheme state: ASCII alpha, then alphanumerics, "+", "-" or ".".
std::string scheme_of(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (c == ':') return scheme;
        bool ok = std::isalpha(u) || (!scheme.empty() && (std::isdigit(u) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    return {};
}

}  // namespace

bool opener_allows(std::string_view url) {
    static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
    // Whitespace or control bytes inside would be read differently by the system handler.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    const std::string scheme = scheme_of(url);
    for (auto s : allowed)
        if (scheme == s) return true;
    return false;
}

bool is_app_url(std::string_view url, std::string_view origin) {
    if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
    if (url.size() == origin.size()) return true;
    const char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace korvel::shell
