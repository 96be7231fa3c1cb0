/*
 * Holds the character-level tools for the URL code: percent-encode sets, UTF-8 conversion in both
 * directions, and percent-encoding and decoding. The encoders ask in_encode_set about each
 * character or byte and write "%XX" in upper-case hex for those it selects. Decoding UTF-8
 * replaces malformed input, so running text through decode_utf8 and then encode_utf8 yields
 * well-formed UTF-8.
 */
#include "core/url_percent.h"

#include "core/url.h"

namespace korvel::url::detail {

// Most sets build on a smaller one through recursion, so a character added to query also reaches
// special_query, path, userinfo, component and form. "%" is first covered by component, in the
// range "$" to "&"; the smaller sets leave it alone, so existing escapes are not encoded twice.
bool in_encode_set(char32_t c, encode_set set) {
    // URL Standard, C0 control percent-encode set: C0 controls and everything above U+007E.
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case encode_set::c0_control:
            return false;
        case encode_set::fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case encode_set::query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case encode_set::special_query:
            return in_encode_set(c, encode_set::query) || c == '\'';
        case encode_set::path:
            return in_encode_set(c, encode_set::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
        case encode_set::userinfo:
            return in_encode_set(c, encode_set::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   (c >= '[' && c <= '^') || c == '|';
        case encode_set::component:
            return in_encode_set(c, encode_set::userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
        case encode_set::form:
            // Leaves only ASCII letters, digits and "*", "-", "." and "_" unencoded.
            return in_encode_set(c, encode_set::component) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    }
    return true;
}

// Picks the length by value and does not check for surrogates or values above U+10FFFF;
// decode_utf8 yields neither. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string decode_utf8(std::string_view bytes) {
    // WHATWG Encoding, UTF-8 decoder: a maximal invalid subpart becomes one U+FFFD.
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += b;
            ++i;
            continue;
        }
        int needed = 0;
        char32_t cp = 0;
        // Bounds for the next byte. Some lead bytes narrow them for the second byte only: E0 and
        // F0 to shut out overlong forms, ED to shut out surrogates, F4 to stay within U+10FFFF.
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
            needed = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
            needed = 3;
            cp = b & 0x07;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence.
            out += U'\uFFFD';
            ++i;
            continue;
        }
        ++i;
        bool bad = false;
        for (int k = 0; k < needed; ++k) {
            if (i >= n) {
                bad = true;
                break;
            }
            const unsigned char t = static_cast<unsigned char>(bytes[i]);
            // The offending byte is not consumed, so it is decoded again as a possible start: E2
            // 82 41 gives one U+FFFD and then "A".
            if (t < lower || t > upper) {
                bad = true;
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            cp = (cp << 6) | (t & 0x3F);
            ++i;
        }
        out += bad ? U'\uFFFD' : cp;
    }
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) append_utf8(out, c);
    return out;
}

namespace {
void append_percent_byte(std::string& out, unsigned char b) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 0xF];
}
}  // namespace

void append_percent_encoded(std::string& out, char32_t c, encode_set set) {
    if (!in_encode_set(c, set)) {
        // The cast loses nothing, since a character outside every set is at most U+007E.
        out += static_cast<char>(c);
        return;
    }
    std::string bytes;
    append_utf8(bytes, c);
    // Each UTF-8 byte gets its own escape: U+00E9 becomes "%C3%A9".
    for (unsigned char b : bytes) append_percent_byte(out, b);
}

std::string percent_encode(std::string_view utf8, encode_set set, bool space_as_plus) {
    // Bytes of a multi-byte sequence are above U+007E as isomorphic code points, so every
    // set encodes them: working byte by byte gives the same result as per code point.
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char b : utf8) {
        // Tested before the set, because the form set contains the space and would turn it into
        // "%20".
        if (space_as_plus && b == ' ') {
            out += '+';
        } else if (in_encode_set(b, set)) {
            append_percent_byte(out, b);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// Gives -1 for anything but a hex digit, which callers use as the validity test.
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

}  // namespace korvel::url::detail

namespace korvel::url {

// Makes a single pass, so decoded output is not decoded again: "%2541" gives "%41". The result is
// raw bytes and may not be valid UTF-8.
std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // An escape needs two characters after the "%", so a cut-off "%4" at the end is copied as
        // it is.
        if (bytes[i] == '%' && i + 2 < bytes.size() && detail::hex_value(bytes[i + 1]) >= 0 &&
            detail::hex_value(bytes[i + 2]) >= 0) {
            out += static_cast<char>(detail::hex_value(bytes[i + 1]) * 16 + detail::hex_value(bytes[i + 2]));
            // The loop's own increment steps over the third character.
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace korvel::url
