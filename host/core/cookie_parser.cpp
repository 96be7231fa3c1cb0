#include "core/cookie_parser.h"

#include <limits>

#include "core/cookie_date.h"
#include "core/text.h"

namespace korvel::cookies {
namespace {

// RFC 6265 §5.2: WSP is space and horizontal tab.
std::string_view trim_wsp(std::string_view s) { return text::trim(s, text::blank); }

using text::ascii_lower;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// RFC 6265 §5.2.2: a first character of DIGIT or "-", then only DIGITs.
std::optional<std::int64_t> parse_max_age(std::string_view v) {
    if (v.empty() || !(is_digit(v.front()) || v.front() == '-')) return std::nullopt;
    bool negative = v.front() == '-';
    std::string_view digits = negative ? v.substr(1) : v;
    if (digits.empty()) return std::nullopt;
    constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t n = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        // Any number this large is past every representable date anyway.
        if (n < cap) n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

}  // namespace

std::optional<set_cookie> parse_set_cookie(std::string_view text) {
    std::size_t semicolon = text.find(';');
    std::string_view pair = text.substr(0, semicolon);
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon);

    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    set_cookie out;
    out.name = trim_wsp(pair.substr(0, equals));
    out.value = trim_wsp(pair.substr(equals + 1));
    if (out.name.empty()) return std::nullopt;

    // §5.2: each cookie-av runs from one ";" to the next.
    while (!rest.empty()) {
        rest.remove_prefix(1);
        std::size_t end = rest.find(';');
        std::string_view av = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

        std::size_t eq = av.find('=');
        std::string name = ascii_lower(trim_wsp(av.substr(0, eq)));
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : trim_wsp(av.substr(eq + 1));

        if (name == "expires") {
            // §5.2.1
            if (auto date = parse_cookie_date(value)) out.expires = *date;
        } else if (name == "max-age") {
            // §5.2.2
            if (auto seconds = parse_max_age(value)) out.max_age = *seconds;
        } else if (name == "domain") {
            // §5.2.3: an empty value is ignored; a leading "." is dropped.
            if (value.empty()) continue;
            if (value.front() == '.') value.remove_prefix(1);
            // A bare "." leaves an empty domain, which means host-only.
            if (value.empty()) {
                out.domain.reset();
            } else {
                out.domain = ascii_lower(value);
            }
        } else if (name == "path") {
            // §5.2.4: a value not starting with "/" means the default path.
            if (!value.empty() && value.front() == '/') {
                out.path = std::string(value);
            } else {
                out.path.reset();
            }
        } else if (name == "secure") {
            out.secure = true;
        } else if (name == "httponly") {
            out.http_only = true;
        }
    }
    return out;
}

std::string default_cookie_path(std::string_view request_path) {
    if (request_path.empty() || request_path.front() != '/') return "/";
    std::size_t last = request_path.rfind('/');
    if (last == 0) return "/";
    return std::string(request_path.substr(0, last));
}

}  // namespace korvel::cookies
