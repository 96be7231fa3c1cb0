#pragma once
// UTF-8 checks shared by the cookie file, the command answers and upload file names.
#include <string>
#include <string_view>

namespace korvel {

// UTF-8 decoding with every invalid sequence replaced by U+FFFD (Encoding Standard, UTF-8 decoder).
std::string utf8_with_replacement(std::string_view bytes);

// Well-formed UTF-8 (RFC 3629: no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace korvel
