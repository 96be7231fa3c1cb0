/*
 * Decides by plain text checks which addresses may go to the system's handler, in what form, and
 * which count as the app's own. opener_address asks opener_allows first and rewrites only mailto:
 * addresses; open_externally checks nothing itself, so it must be given that answer. Schemes are
 * compared in lower case, while is_app_url compares the origin byte for byte.
 */
#include "shell/link_policy.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text.h"
#include "core/url.h"

namespace korvel::shell {

namespace {

// URL Standard, scheme state: ASCII alpha, then alphanumerics, "+", "-" or ".".
std::string scheme_of(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool ok = alpha || (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        // Empty means no valid scheme: "/a:b" stops at the slash, "1a:" at the digit, and text
        // without a colon falls out of the loop.
        if (!ok) return {};
        scheme.push_back(text::ascii_lower(c));
    }
    return {};
}

// RFC 6068: hfield names are compared case-insensitively after percent-decoding.
std::string hfield_name(std::string_view field) {
    // Decoding comes before lowering, so "%53ubject=x" gives "subject"; a field without "=" is
    // taken whole.
    return text::ascii_lower(url::percent_decode(field.substr(0, field.find('='))));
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
    // Stays "?" until a field is kept, so "mailto:a?attach=f&cc=b" becomes "mailto:a?cc=b" and no
    // bare "?" is left when every field is dropped.
    char separator = '?';
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        std::string_view field = rest.substr(0, amp);
        const std::string name = hfield_name(field);
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
            out.push_back(separator);
            // The field goes out as it came, still percent-encoded; the decoded name serves only
            // the comparison.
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

std::string open_externally(const std::function<result<void>(const std::string&)>& open, const std::string& address) {
    auto opened = open(address);
    return opened ? "opener-open " + address : "opener-failed " + opened.error_text();
}

bool is_app_url(std::string_view url, std::string_view origin) {
    if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
    if (url.size() == origin.size()) return true;
    const char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace korvel::shell
