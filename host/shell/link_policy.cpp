#include "shell/link_policy.h"

#include <algorithm>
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

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// RFC 6068: hfield names are compared case-insensitively after percent-decoding.
std::string hfield_name(std::string_view field) {
    std::string_view name = field.substr(0, field.find('='));
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10; };
            decoded.push_back(static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2])));
            i += 2;
        } else {
            decoded.push_back(name[i]);
        }
    }
    return ascii_lower(decoded);
}

}  // namespace

std::optional<std::string> opener_address(std::string_view url) {
    if (!opener_allows(url)) return std::nullopt;
    if (scheme_of(url) != "mailto") return std::string(url);
    // RFC 6068: mailto:addresses?hfield=value&hfield=value; a fragment means nothing here.
    url = url.substr(0, url.find('#'));
    const auto question = url.find('?');
    std::string out(url.substr(0, question));
    if (question == std::string_view::npos) return out;
    static constexpr std::array<std::string_view, 4> kept{"subject", "body", "cc", "bcc"};
    std::string_view rest = url.substr(question + 1);
    char separator = '?';
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        std::string_view field = rest.substr(0, amp);
        const std::string name = hfield_name(field);
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
            out.push_back(separator);
            out.append(field);
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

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
