/*
 * Turns the host part of a URL into the serialized text that a URL record keeps, or fails with a
 * short phrase. parse_host picks the route: bracketed input goes to the IPv6 parser, an opaque
 * host is only checked and escaped, and other input is percent-decoded, mapped to ASCII, checked
 * for forbidden characters and, when its last label looks numeric, read as IPv4. The IPv4 and IPv6
 * parsers build a numeric address and print it again, so different spellings of one address end up
 * as the same string.
 */
#include "core/url_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/url.h"
#include "core/url_percent.h"

namespace korvel::url::detail {

namespace {

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Applied after percent-decoding and the mapping to ASCII, hence the extra "%": "a%2541" decodes
// once to "a%41" and is refused.
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Empty pieces are kept, so the result has at least one entry and callers may use back(): "1.2."
// gives "1", "2" and "". The views point into the argument, which must outlive them.
std::vector<std::string_view> split_on_dot(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// URL Standard, IPv4 number parser. Values past 2^32 are clamped: the caller refuses them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    // The prefix picks the radix and is dropped before the digits are read: "0x1F" is 31 and "017"
    // is 15. A lone "0" stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Only a bare "0x" or "0X" gets here empty, and it counts as zero.
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    for (char ch : input) {
        // hex_value accepts letters whatever the radix, so the comparison with radix is what
        // refuses "a" in decimal or "8" in octal.
        const int digit = hex_value(static_cast<unsigned char>(ch));
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * radix + digit;
        // Clamping on each digit keeps the next multiplication far below 64 bits, so long inputs
        // cannot wrap round to a small, acceptable value.
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;
    }
    return value;
}

std::string serialize_ipv4(std::uint32_t address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// URL Standard, IPv4 parser.
result<std::string> parse_ipv4(std::string_view input) {
    auto parts = split_on_dot(input);
    // Step 3: a trailing dot is allowed once.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return fail("invalid IPv4 address");
        numbers.push_back(*n);
    }
    // Steps 8-9: only the last number may exceed 255, and only within the bytes left for it.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail("invalid IPv4 address");
    // With n numbers the last one covers 5 - n bytes: for "1.2.3" it must be below 65536, and a
    // single number must be below 2^32, which also refuses the clamped value.
    if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return fail("invalid IPv4 address");
    std::uint64_t ipv4 = numbers.back();
    // Number i lands in byte 3 - i: "1.2.3" becomes (1 << 24) + (2 << 16) + 3, printed as 1.2.0.3.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return serialize_ipv4(static_cast<std::uint32_t>(ipv4));
}

// URL Standard, IPv6 parser.
result<std::string> parse_ipv6(std::u32string_view input) {
    std::array<std::uint16_t, 8> address{};
    int piece_index = 0;
    std::optional<int> compress;
    std::size_t pointer = 0;
    const std::size_t n = input.size();
    // Reading past the end gives a value that matches no character, so lookahead needs no bounds
    // check of its own.
    auto at = [&](std::size_t i) -> char32_t { return i < n ? input[i] : 0xFFFFFFFF; };
    const auto invalid = [] { return fail("invalid IPv6 address"); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return invalid();
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (pointer < n) {
        if (piece_index == 8) return invalid();
        // The separator after a piece is consumed with that piece, so a colon here is the second
        // one of "::", which may occur once. compress keeps the index of the first piece after the
        // gap.
        if (at(pointer) == ':') {
            if (compress) return invalid();
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && pointer < n && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + hex_value(at(pointer));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            // Step 6.5: an embedded IPv4 address fills the last two pieces.
            if (length == 0) return invalid();
            // These digits were read as hexadecimal; step back to read them again as decimal.
            pointer -= length;
            if (piece_index > 6) return invalid();
            int numbers_seen = 0;
            while (pointer < n) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return invalid();
                    }
                }
                if (!is_ascii_digit(at(pointer))) return invalid();
                while (is_ascii_digit(at(pointer))) {
                    const unsigned number = at(pointer) - '0';
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero, as in "01", is refused.
                        return invalid();
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return invalid();
                    ++pointer;
                }
                // Two decimal numbers share one 16-bit piece: "1.2" gives 0x0102.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return invalid();
            // Leaves the outer loop, so the hexadecimal reading still in value is not stored.
            break;
        } else if (at(pointer) == ':') {
            ++pointer;
            // A single trailing colon fails, as in "1:". "1::" passes, because the pointer then
            // stands on the second colon.
            if (pointer >= n) return invalid();
        } else if (pointer < n) {
            return invalid();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after the gap to the end, last one first. "1::2" has stored 2 at index
        // 2 with compress 2 and piece_index 3, so one swap puts it at index 7 and leaves zeros
        // between.
        int swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return invalid();
    }

    // URL Standard, host serializer: IPv6 with the first longest run of zeros compressed.
    int best_start = -1, best_len = 1;
    // best_len starts at 1, so a single zero piece is not compressed, and the strict comparison
    // keeps the first of equally long runs.
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // A piece before the run has already written one colon; a run at the start must write
            // both.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = address[i];
        do {
            piece.insert(piece.begin(), hex[v & 0xF]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// URL Standard, opaque-host parser.
result<std::string> parse_opaque_host(std::u32string_view input) {
    // "%" is not forbidden here and the c0_control set leaves it alone, so existing escapes stay
    // as written.
    for (char32_t c : input)
        if (is_forbidden_host_code_point(c)) return fail("invalid host");
    std::string out;
    for (char32_t c : input) append_percent_encoded(out, c, encode_set::c0_control);
    return out;
}

}  // namespace

// True sends the host to parse_ipv4, which may still refuse it. An all-digit label counts even
// when it is no valid number: "a.09" is caught here and then fails, instead of passing as a
// domain.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dot(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    // URL Standard, host parser: step 1 (IPv6 in brackets).
    if (!input.empty() && input.front() == '[') {
        // A lone "[" fails this test too, so the input has at least two characters when the
        // brackets are cut off.
        if (input.back() != ']') return fail("invalid IPv6 address");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Step 2.
    if (is_opaque) return parse_opaque_host(input);
    // Steps 4-5: percent-decode, then domain to ASCII.
    const std::string domain = encode_utf8(decode_utf8(percent_decode(encode_utf8(input))));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return fail("invalid host");
    // Step 6: forbidden domain code points.
    for (unsigned char c : ascii.value())
        if (is_forbidden_domain_code_point(c)) return fail("invalid host");
    // Step 7.
    if (ends_in_a_number(ascii.value())) return parse_ipv4(ascii.value());
    return std::move(ascii).value();
}

}  // namespace korvel::url::detail
