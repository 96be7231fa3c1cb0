#pragma once
// WHATWG URL Standard: URL records, the basic URL parser, the URL API's getters and
// setters, application/x-www-form-urlencoded, and domain to ASCII (UTS #46).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace korvel::url {

// URL Standard, percent-decode a byte sequence ("%" not followed by two hex digits stays).
std::string percent_decode(std::string_view bytes);

class url {
public:
    // URL Standard, basic URL parser (no state override). Failure texts are short English
    // phrases; an empty or relative input without a base gives "relative URL without a base".
    static result<url> parse(std::string_view input, const url* base = nullptr);

    // URL serializer (with fragment).
    std::string href() const;
    // ASCII serialization of the URL's origin ("null" for opaque origins).
    std::string origin() const;

    // URL API getters.
    std::string protocol() const;  // scheme + ":"
    const std::string& scheme() const { return scheme_; }
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;      // serialized host, ":" + port when there is one
    std::string hostname() const;  // serialized host, "" when null
    bool has_host() const { return host_.has_value(); }
    std::optional<std::uint16_t> port_number() const { return port_; }
    std::string port() const;  // "" or the decimal port
    std::string pathname() const;
    std::string search() const;  // "" or "?" + query
    const std::optional<std::string>& query() const { return query_; }
    std::string hash() const;  // "" or "#" + fragment
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const;

    // URL API setters. Each returns true when the URL took the value, false when the
    // standard's setter leaves the URL unchanged (for example a scheme change that
    // the standard refuses).
    bool set_href(std::string_view input);
    bool set_protocol(std::string_view input);
    bool set_username(std::string_view input);
    bool set_password(std::string_view input);
    bool set_host(std::string_view input);
    bool set_hostname(std::string_view input);
    bool set_port(std::string_view input);
    bool set_pathname(std::string_view input);
    void set_search(std::string_view input);
    void set_hash(std::string_view input);

    // Replaces the query with an already-encoded text (no "?"); nullopt removes it.
    void set_query(std::optional<std::string> encoded_query) { query_ = std::move(encoded_query); }

private:
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialized host (IPv6 in brackets)
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;  // segments; one entry holds the opaque path
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;

    friend class parser;
};

using form_pairs = std::vector<std::pair<std::string, std::string>>;

// URL Standard, application/x-www-form-urlencoded parser ("+" and percent-escapes decoded,
// invalid UTF-8 replaced by U+FFFD).
form_pairs parse_form_urlencoded(std::string_view input);
// URL Standard, application/x-www-form-urlencoded serializer (UTF-8, space as "+").
std::string serialize_form_urlencoded(const form_pairs& pairs);

// URL Standard, domain to ASCII with beStrict false (UTS #46 processing).
result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace korvel::url
