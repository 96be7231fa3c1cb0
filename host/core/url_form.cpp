// URL Standard, application/x-www-form-urlencoded.
#include "core/url.h"
#include "core/url_percent.h"

namespace korvel::url {

namespace {
std::string decode_form_part(std::string_view bytes) {
    // Step 3.4: "+" is a space; percent-decode, then UTF-8 decode with replacement.
    std::string plus_replaced(bytes);
    for (char& c : plus_replaced)
        if (c == '+') c = ' ';
    return detail::encode_utf8(detail::decode_utf8(percent_decode(plus_replaced)));
}
}  // namespace

form_pairs parse_form_urlencoded(std::string_view input) {
    form_pairs pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t amp = input.find('&', start);
        if (amp == std::string_view::npos) amp = input.size();
        const std::string_view sequence = input.substr(start, amp - start);
        start = amp + 1;
        // Step 3.1: empty sequences are skipped.
        if (sequence.empty()) continue;
        const std::size_t eq = sequence.find('=');
        const std::string_view name = sequence.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
        pairs.emplace_back(decode_form_part(name), decode_form_part(value));
    }
    return pairs;
}

std::string serialize_form_urlencoded(const form_pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        // Names and values are re-encoded as UTF-8 first so invalid input cannot leak through.
        out += detail::percent_encode(detail::encode_utf8(detail::decode_utf8(name)), detail::encode_set::form, true);
        out += '=';
        out += detail::percent_encode(detail::encode_utf8(detail::decode_utf8(value)), detail::encode_set::form, true);
    }
    return out;
}

}  // namespace korvel::url
