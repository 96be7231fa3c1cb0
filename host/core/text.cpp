#include "core/text.h"

#include <cstdint>
#include <random>

namespace korvel::text {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string_view trim(std::string_view text, std::string_view set) {
    const auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

std::string random_hex(std::size_t digits) {
    static constexpr std::string_view hex = "0123456789abcdef";
    std::random_device entropy;
    std::string out;
    out.reserve(digits);
    while (out.size() < digits) {
        auto word = static_cast<std::uint32_t>(entropy());
        for (int k = 0; k < 8 && out.size() < digits; ++k, word >>= 4) out.push_back(hex[word & 0xF]);
    }
    return out;
}

}  // namespace korvel::text
