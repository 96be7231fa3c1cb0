// libFuzzer target for the request rules. The first byte picks the rule, the rest is its
// text: a backend or asset URL, a Location relative to a fixed page, NUL-separated header
// name/value pairs, a method or a Content-Type. Besides crashes and sanitizer reports it
// checks what the rules promise: accepted URLs are on the origin's scheme and host and end
// with the single referral pair, and resolving an accepted URL again changes nothing; the
// header set never carries the headers the transport owns and always has the defaults;
// an asset media type is the generic type or a bare image type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/request_rules.h"
#include "core/text.h"

namespace {

using namespace korvel;

const service_settings& settings() {
    static const service_settings s = [] {
        service_settings v;
        v.origin = "https://exchange.example";
        v.bare_domain = "zentiro.example";
        v.www_host = "www.zentiro.example";
        v.referral_name = "rid";
        v.referral_value = "03593";
        return v;
    }();
    return s;
}

void check(bool holds) {
    if (!holds) std::abort();
}

using korvel::text::ascii_lower;

// The query ends with "rid=03593" and holds no other referral pair.
void expect_single_referral(const url::url& u) {
    check(u.query().has_value());
    const std::string& query = *u.query();
    const std::string pair = settings().referral_name + "=" + settings().referral_value;
    check(query.size() >= pair.size() && query.compare(query.size() - pair.size(), pair.size(), pair) == 0);
    check(query.size() == pair.size() || query[query.size() - pair.size() - 1] == '&');
    int referrals = 0;
    for (const auto& [name, value] : url::parse_form_urlencoded(query))
        if (name == settings().referral_name) ++referrals;
    check(referrals == 1);
}

void expect_on_origin(const url::url& u) {
    check(u.scheme() == "https");
    check(u.hostname() == "exchange.example");
    expect_single_referral(u);
}

void fuzz_backend_url(std::string_view text) {
    auto got = resolve_backend_url(text, settings());
    if (!got) return;
    expect_on_origin(*got);
    auto again = resolve_backend_url(got->href(), settings());
    check(again && again->href() == got->href());
}

void fuzz_asset_url(std::string_view text) {
    auto got = resolve_asset_url(text, settings());
    if (!got) return;
    expect_on_origin(*got);
    auto again = resolve_asset_url(got->href(), settings());
    check(again && again->href() == got->href());
}

void fuzz_referral(std::string_view text) {
    static const url::url base = url::url::parse("https://exchange.example/dir/page?x=1").value();
    auto parsed = url::url::parse(text, &base);
    if (!parsed) return;
    url::url u = *parsed;
    apply_referral_param(u, settings());
    expect_single_referral(u);
    check(u.scheme() == parsed->scheme() && u.hostname() == parsed->hostname() && u.pathname() == parsed->pathname() &&
          u.fragment() == parsed->fragment());
    const std::string once = u.href();
    apply_referral_param(u, settings());
    check(u.href() == once);
}

void fuzz_redirect(std::string_view text, std::uint8_t selector) {
    // The page the Location is relative to: on the origin, or on one of the service's other names.
    static const url::url pages[] = {
        url::url::parse("https://exchange.example/dir/page?x=1#f").value(),
        url::url::parse("http://www.zentiro.example:8080/a/b/").value(),
    };
    const url::url& current = pages[selector & 1];
    auto got = resolve_redirect_target(current, text, settings());
    if (!got) return;
    if (got->kind == redirect_target::outcome::stay) {
        check(!got->next);
        return;
    }
    check(got->next.has_value());
    expect_on_origin(*got->next);
    // A followed target is already final: following it as a Location again gives itself.
    auto again = resolve_redirect_target(current, got->next->href(), settings());
    check(again && again->kind == redirect_target::outcome::follow && again->next->href() == got->next->href());
}

void fuzz_headers(std::string_view text) {
    header_list caller;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t name_end = text.find('\0', start);
        if (name_end == std::string_view::npos) name_end = text.size();
        std::size_t value_start = name_end < text.size() ? name_end + 1 : name_end;
        std::size_t value_end = text.find('\0', value_start);
        if (value_end == std::string_view::npos) value_end = text.size();
        caller.emplace_back(text.substr(start, name_end - start), text.substr(value_start, value_end - value_start));
        start = value_end + 1;
    }
    auto got = build_backend_headers(caller, settings());
    if (!got) return;

    auto find = [&](std::string_view name) -> const std::string* {
        const std::string* found = nullptr;
        for (const auto& [n, v] : *got) {
            if (n != name) continue;
            check(found == nullptr);  // each name at most once
            found = &v;
        }
        return found;
    };
    auto caller_sets = [&](std::string_view name) {
        for (const auto& h : caller)
            if (ascii_lower(h.first) == name) return true;
        return false;
    };
    for (const auto& [name, value] : *got) {
        check(!name.empty() && name == ascii_lower(name));
        check(name != "cookie" && name != "host" && name != "origin" && name != "content-length");
        check(find(name) != nullptr);
        for (char ch : value) {
            auto c = static_cast<unsigned char>(ch);
            check(c == '\t' || (c >= 32 && c != 127));
        }
    }
    const std::pair<std::string_view, std::string_view> defaults[] = {
        {"accept", default_accept},
        {"content-type", default_form_content_type},
        {"x-requested-with", "XMLHttpRequest"},
        {"referer", settings().origin},
    };
    for (const auto& [name, value] : defaults) {
        const std::string* have = find(name);
        check(have != nullptr);
        if (!caller_sets(name)) check(*have == value);
    }
}

void fuzz_method(std::string_view text) {
    auto got = check_backend_method(text);
    if (got) check(*got == "GET" || *got == "POST");
    check(got.ok() == (text == "GET" || text == "POST"));
}

void fuzz_media_type(std::string_view text, std::uint8_t selector) {
    const std::optional<std::string> content_type =
        (selector & 1) ? std::nullopt : std::optional<std::string>(std::string(text));
    const std::string type = asset_media_type(content_type);
    if (type == "application/octet-stream") return;
    check(type.compare(0, 6, "image/") == 0);  // "image/" alone is kept as well
    check(type.find(';') == std::string::npos);
    check(type.front() != ' ' && type.back() != ' ' && type.front() != '\t' && type.back() != '\t');
    for (char ch : type) {
        auto c = static_cast<unsigned char>(ch);
        check(c == '\t' || (c >= 32 && c <= 126));
    }
    auto visible = visible_ascii_header(content_type);
    check(visible.has_value() && visible->find(type) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 7) {
        case 0:
            fuzz_backend_url(text);
            break;
        case 1:
            fuzz_asset_url(text);
            break;
        case 2:
            fuzz_referral(text);
            break;
        case 3:
            fuzz_redirect(text, selector / 7);
            break;
        case 4:
            fuzz_headers(text);
            break;
        case 5:
            fuzz_method(text);
            break;
        case 6:
            fuzz_media_type(text, selector / 7);
            break;
    }
    return 0;
}
