#pragma once
// Small ASCII text rules the host applies in many places, each written once. ASCII only on
// purpose: protocol text (header names, schemes, cookie attributes) must not change with
// the C locale, which GTK sets from the user's environment.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::text {

// RFC 9110 OWS and RFC 6265 WSP: space and horizontal tab.
inline constexpr std::string_view blank = " \t";
// C isspace in the "C" locale: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view ascii_space = " \t\n\r\f\v";

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

// Equal after ASCII lower-casing; other bytes compare exactly.
bool ascii_iequals(std::string_view a, std::string_view b);

// `text` without leading and trailing bytes of `set`.
std::string_view trim(std::string_view text, std::string_view set);

// Equal, compared without an early exit so the time taken says nothing about where a
// secret differs; lengths are not secret (the host's tokens have a fixed size).
bool constant_time_equals(std::string_view a, std::string_view b);

// `digits` lower-case hex digits from the system's random source (4 bits each).
std::string random_hex(std::size_t digits);

}  // namespace korvel::text
