/*
 * Turns the URLs, methods and headers a page supplies into a request the host may send, or into an
 * error text. The URL resolvers share one path: refuse backslashes, parse, compare scheme and host
 * with the configured service, then rewrite the query with the referral pair. Backend URLs must
 * already name the origin, while redirects and assets may use the service's other host names and
 * are moved onto the origin before the query is rewritten. The only state kept between calls is a
 * per-thread cache of the parsed origin. The last functions read response headers and recognise
 * the sign-out page.
 */
#include "core/request_rules.h"

#include <algorithm>

#include "core/text.h"

namespace korvel {

namespace {

constexpr std::string_view backend_prefix = "/__backend__/";

bool is_visible_ascii_or_tab(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

// RFC 9110 §5.6.2: tchar.
bool is_token_char(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The view excludes the literal's terminating NUL, so a zero byte is not found and is refused
    // as a token character.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// The reference points into this thread's cache, so its contents change when the same thread calls
// again with another origin.
const url::url& parsed_origin(const service_settings& settings) {
    // Settings rarely change within a run; keep the last parse per thread.
    thread_local std::string text;
    // Empty until the first call, so that an empty origin is parsed as well instead of matching
    // the initially empty text.
    thread_local std::optional<url::url> parsed;
    if (!parsed || text != settings.origin) {
        auto origin = url::url::parse(settings.origin);
        text = settings.origin;
        // A failed parse is cached as a default-constructed URL, so the same bad origin is not
        // parsed again on every call.
        parsed = origin ? *origin : url::url{};
    }
    return *parsed;
}

// Compares whole host names without the port, so a subdomain of a configured name does not match
// unless it is configured itself.
bool is_service_host(const std::string& host, const service_settings& settings) {
    return host == parsed_origin(settings).hostname() || host == settings.bare_domain || host == settings.www_host;
}

bool has_user_info(const url::url& target) { return !target.username().empty() || !target.password().empty(); }

// Moves a URL onto the origin's scheme and host, keeping port, path, query and fragment.
result<void> move_to_origin(url::url& target, const service_settings& settings, const char* scheme_error,
                            const char* host_error) {
    const url::url& origin = parsed_origin(settings);
    if (target.scheme() != origin.scheme()) {
        // The scheme is read back after the setter, so a change that reports success without
        // taking effect still becomes an error; the host below is handled alike.
        if (!target.set_protocol(origin.scheme()) || target.scheme() != origin.scheme()) return fail(scheme_error);
    }
    if (target.hostname() != origin.hostname()) {
        if (!target.set_hostname(origin.hostname()) || target.hostname() != origin.hostname()) return fail(host_error);
    }
    return {};
}

}  // namespace

// Repeating the call gives the same query, since the pair added earlier is dropped first. With rid
// and 03593, "rid=5&v=2" becomes "v=2&rid=03593". Decoding and encoding again also normalises the
// other pairs, so "a" comes out as "a=".
void apply_referral_param(url::url& target, const service_settings& settings) {
    url::form_pairs kept;
    if (target.query()) {
        for (auto& pair : url::parse_form_urlencoded(*target.query()))
            if (pair.first != settings.referral_name) kept.push_back(std::move(pair));
    }
    kept.emplace_back(settings.referral_name, settings.referral_value);
    target.set_query(url::serialize_form_urlencoded(kept));
}

result<url::url> resolve_backend_url(std::string_view text, const service_settings& settings) {
    // URL parsers commonly read a backslash as a slash in http and https URLs, which can shift
    // where the host ends, so the raw text is refused before any parsing.
    if (text.find('\\') != std::string_view::npos) return fail("Backslashes are not allowed in backend URLs");
    std::string full;
    // The prefix has to be tested before the plain leading slash, which it would also satisfy.
    // "/__backend__/zh/" loses its prefix and becomes the origin plus "/zh/", while "/__backend__"
    // lacks the final slash and stays an ordinary path.
    if (text.size() >= backend_prefix.size() && text.substr(0, backend_prefix.size()) == backend_prefix)
        full = settings.origin + "/" + std::string(text.substr(backend_prefix.size()));
    else if (!text.empty() && text.front() == '/')
        full = settings.origin + std::string(text);
    else
        full = std::string(text);

    // There is no base URL here, so text with neither a leading slash nor a scheme, such as "zh/",
    // fails to parse.
    auto parsed = url::url::parse(full);
    if (!parsed) return fail("Invalid backend URL: " + parsed.error_text());
    const url::url& origin = parsed_origin(settings);
    // Port is not compared: the origin is named by scheme and host here. User info would be
    // sent as credentials of the page's choosing, so such a URL names no allowed target.
    if (parsed->scheme() != origin.scheme() || parsed->hostname() != origin.hostname() || has_user_info(*parsed))
        return fail("Only " + settings.origin + " requests are allowed");
    apply_referral_param(*parsed, settings);
    return parsed;
}

// Has three endings: an error for a malformed Location, a stay result for a well-formed one
// outside the service, and a follow result carrying the rewritten URL.
result<redirect_target> resolve_redirect_target(const url::url& current, std::string_view location,
                                                const service_settings& settings) {
    if (location.find('\\') != std::string_view::npos)
        return fail("Backslashes are not allowed in backend redirect URLs");
    // A relative Location resolves against the current URL: "next" seen from "/dir/start" gives
    // "/dir/next".
    auto parsed = url::url::parse(location, &current);
    if (!parsed) return fail("Invalid backend redirect URL: " + parsed.error_text());
    const std::string& scheme = parsed->scheme();
    if ((scheme != "https" && scheme != "http") || !is_service_host(parsed->hostname(), settings))
        return redirect_target{};
    auto moved = move_to_origin(*parsed, settings, "Invalid backend redirect scheme", "Invalid backend redirect host");
    if (!moved) return std::move(moved).take_error();
    apply_referral_param(*parsed, settings);
    return redirect_target{redirect_target::outcome::follow, std::move(*parsed)};
}

result<header_list> build_backend_headers(const header_list& caller, const service_settings& settings) {
    header_list headers{{"accept", std::string(default_accept)}};
    // Replaces in place, so each name occurs once, keeps its first position, and takes the last
    // value the caller gave for it.
    auto set = [&headers](std::string name, std::string value) {
        auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
        if (it != headers.end())
            it->second = std::move(value);
        else
            headers.emplace_back(std::move(name), std::move(value));
    };
    auto has = [&headers](std::string_view name) {
        return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
    };
    for (const auto& [spelled, value] : caller) {
        std::string name = text::ascii_lower(spelled);
        // These are dropped before the checks below, so even a malformed value in one of them
        // causes no error.
        if (name == "host" || name == "cookie" || name == "origin" || name == "content-length") continue;
        if (!is_token(name)) return fail("Invalid header name: invalid HTTP header name");
        for (char ch : value) {
            // Without the cast, a signed char would make bytes from 128 up negative, and they
            // would be refused as control bytes.
            auto c = static_cast<unsigned char>(ch);
            if ((c < 32 && c != '\t') || c == 127)
                return fail("Invalid header value for " + spelled + ": failed to parse header value");
        }
        set(std::move(name), value);
    }
    // The defaults come after the merge, so a caller's own value wins even when it is empty.
    if (!has("content-type")) set("content-type", std::string(default_form_content_type));
    if (!has("x-requested-with")) set("x-requested-with", "XMLHttpRequest");
    if (!has("referer")) set("referer", settings.origin);
    return headers;
}

result<std::string> check_backend_method(std::string_view method) {
    // The token check runs first, so "G T" is reported as invalid while "PUT" and lower-case
    // "post" are reported as unsupported.
    if (!is_token(method)) return fail("Invalid HTTP method: invalid HTTP method");
    if (method != "GET" && method != "POST") return fail("Only GET and POST backend requests are supported");
    return std::string(method);
}

result<url::url> resolve_asset_url(std::string_view text, const service_settings& settings) {
    if (text.find('\\') != std::string_view::npos) return fail("Backslashes are not allowed in asset URLs");
    std::string full = !text.empty() && text.front() == '/' ? settings.origin + std::string(text) : std::string(text);
    auto parsed = url::url::parse(full);
    if (!parsed) return fail("Invalid asset URL: " + parsed.error_text());
    const std::string& scheme = parsed->scheme();
    // Scheme, host and user info are judged on the URL as given, because the move below replaces
    // the first two.
    if ((scheme != "https" && scheme != "http") || !is_service_host(parsed->hostname(), settings) ||
        has_user_info(*parsed))
        return fail("Only " + settings.origin + " asset requests are allowed");
    auto moved = move_to_origin(*parsed, settings, "Invalid asset URL scheme", "Invalid asset URL host");
    if (!moved) return std::move(moved).take_error();
    apply_referral_param(*parsed, settings);
    return parsed;
}

// One byte outside the range discards the whole value; an empty string passes and stays distinct
// from an absent one.
std::optional<std::string> visible_ascii_header(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    for (char c : *value)
        if (!is_visible_ascii_or_tab(static_cast<unsigned char>(c))) return std::nullopt;
    return value;
}

std::string asset_media_type(const std::optional<std::string>& content_type) {
    constexpr std::string_view fallback = "application/octet-stream";
    auto usable = visible_ascii_header(content_type);
    if (!usable) return std::string(fallback);
    // The view borrows from usable, which must stay alive until the result has been copied out.
    std::string_view type(*usable);
    type = type.substr(0, type.find(';'));
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!type.empty() && is_space(type.front())) type.remove_prefix(1);
    while (!type.empty() && is_space(type.back())) type.remove_suffix(1);
    // The comparison is case-sensitive and needs nothing after the slash: "image/" is returned as
    // it is, while "IMAGE/PNG" falls back.
    if (type.size() > 5 && type.substr(0, 6) == "image/") return std::string(type);
    return std::string(fallback);
}

bool is_sign_out_url(const url::url& target) { return target.pathname().find(sign_out_marker) != std::string::npos; }

}  // namespace korvel
