#pragma once
// Pure rules shared by the backend commands: which URLs the host may ask for, how the
// referral pair is put into every query, which redirects are followed, the header set of
// a page request, and how response media types are reported.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/settings.h"
#include "core/url.h"

namespace korvel {

// Header names are kept lower-cased; names are case-insensitive on the wire.
using header_list = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view default_accept = "application/json, text/html, */*";
inline constexpr std::string_view default_form_content_type = "application/x-www-form-urlencoded; charset=UTF-8";
inline constexpr std::string_view asset_accept = "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8";
inline constexpr std::string_view sign_out_marker = "premium_site_action-logout.html";

// The page's url text ("/path", "/__backend__/path" or an absolute URL) checked against the
// service origin, with the referral pair in its query.
result<url::url> resolve_backend_url(std::string_view text, const service_settings& settings);

// Every query pair but the referral name kept in order, then the referral pair appended.
void apply_referral_param(url::url& target, const service_settings& settings);

struct redirect_target {
    enum class outcome { follow, stay };
    outcome kind = outcome::stay;
    std::optional<url::url> next;  // set when kind is follow
};

// Whether a Location is followed: only to the service's own names over http or https,
// rewritten to the origin's scheme and host.
result<redirect_target> resolve_redirect_target(const url::url& current, std::string_view location,
                                                const service_settings& settings);

// The header set of a page request: caller headers checked and merged over the defaults.
result<header_list> build_backend_headers(const header_list& caller, const service_settings& settings);

// "GET" or "POST" exactly; other method tokens are refused with their own text.
result<std::string> check_backend_method(std::string_view method);

// The image URL asked for by the page, moved onto the origin with the referral pair.
result<url::url> resolve_asset_url(std::string_view text, const service_settings& settings);

// A header value that is only tabs and visible ASCII; nullopt otherwise.
std::optional<std::string> visible_ascii_header(const std::optional<std::string>& value);

// The Content-Type of an asset answer when it names an image type, else the generic type.
std::string asset_media_type(const std::optional<std::string>& content_type);

// True when the path of the URL contains the sign-out page name.
bool is_sign_out_url(const url::url& target);

}  // namespace korvel
