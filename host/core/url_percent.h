#pragma once
// Percent-encoding, UTF-8 and code point helpers shared by the URL parser, the host parser
// and the form-urlencoded codec.
#include <string>
#include <string_view>

namespace korvel::url::detail {

// URL Standard, percent-encoded bytes: the encode sets, each a superset of the one before
// it except `special_query` (query + "'").
enum class encode_set { c0_control, fragment, query, special_query, path, userinfo, component, form };

bool in_encode_set(char32_t c, encode_set set);

void append_utf8(std::string& out, char32_t c);
// Invalid UTF-8 sequences become U+FFFD (WHATWG "UTF-8 decode without BOM").
std::u32string decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view code_points);

// URL Standard, UTF-8 percent-encode a code point using an encode set.
void append_percent_encoded(std::string& out, char32_t c, encode_set set);
// URL Standard, percent-encode after encoding (UTF-8), optionally with space as "+".
std::string percent_encode(std::string_view utf8, encode_set set, bool space_as_plus = false);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
int hex_value(char32_t c);

}  // namespace korvel::url::detail
