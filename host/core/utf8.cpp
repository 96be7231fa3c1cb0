/*
 * Walks the bytes once, copying well-formed sequences and writing U+FFFD for each broken one. The
 * validity check reuses that pass and compares the result with the input.
 */
#include "core/utf8.h"

namespace korvel {

std::string utf8_with_replacement(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // Bounds for the next continuation byte. Some leads narrow them for the second byte only:
        // E0 and F0 to exclude overlong forms, ED to exclude surrogates, F4 to stay within
        // U+10FFFF.
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        // Encoding Standard: a bad continuation byte ends the sequence and is read again.
        std::size_t j = i + 1;
        std::size_t seen = 0;
        while (seen < need && j < n) {
            unsigned char c = at(j);
            if (c < lower || c > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++j;
            ++seen;
        }
        if (seen == need)
            out.append(bytes.substr(i, j - i));
        else
            out += replacement;
        // For E4 BD 41 the loop stops at 41, one replacement stands for E4 BD, and 41 is then read
        // as a plain letter.
        i = j;
    }
    return out;
}

// A U+FFFD already present in the input is copied unchanged, so it still counts as valid.
bool is_valid_utf8(std::string_view bytes) { return utf8_with_replacement(bytes) == bytes; }

}  // namespace korvel
