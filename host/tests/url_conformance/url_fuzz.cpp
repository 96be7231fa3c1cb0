// libFuzzer target for the URL module: parser (with and without a base), setters and the
// form-urlencoded codec. Besides crashes and sanitizer reports it checks that a serialised
// URL parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url.h"

namespace {

using korvel::url::url;

void expect_fixed_point(const url& u) {
    const std::string href = u.href();
    auto again = url::parse(href);
    if (!again || again->href() != href) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const url base = url::parse("https://svc.example/zh/a?q=1#f").value();

    for (const url* b : {static_cast<const url*>(nullptr), &base}) {
        auto parsed = url::parse(text, b);
        if (!parsed) continue;
        expect_fixed_point(*parsed);
        (void)parsed->origin();
        url u = *parsed;
        (void)u.set_protocol(text);
        (void)u.set_username(text);
        (void)u.set_password(text);
        (void)u.set_host(text);
        (void)u.set_hostname(text);
        (void)u.set_port(text);
        (void)u.set_pathname(text);
        u.set_search(text);
        u.set_hash(text);
        (void)u.href();
    }

    // The serialised form is already normal: a second round trip changes nothing.
    const std::string once = korvel::url::serialize_form_urlencoded(korvel::url::parse_form_urlencoded(text));
    if (korvel::url::serialize_form_urlencoded(korvel::url::parse_form_urlencoded(once)) != once) std::abort();
    (void)korvel::url::domain_to_ascii(text);
    return 0;
}
