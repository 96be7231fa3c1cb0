#include "core/cookie_jar.h"

#include <algorithm>
#include <mutex>

#include "core/cookie_parser.h"

namespace korvel::cookies {
namespace {

// Dates past this are treated as "the latest representable date".
constexpr time_point latest_time = std::chrono::sys_days{std::chrono::year{9999} / 12 / 31};
constexpr time_point earliest_time = std::chrono::sys_days{std::chrono::year{1601} / 1 / 1};

bool is_ip_address(std::string_view host) {
    if (!host.empty() && host.front() == '[') return true;
    // The URL parser serialises every IPv4 form as four dotted decimals.
    if (host.empty()) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// RFC 6265 §5.1.3
bool domain_match(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !is_ip_address(host);
}

// RFC 6265 §5.1.4
bool path_match(std::string_view request_path, std::string_view cookie_path) {
    if (request_path == cookie_path) return true;
    if (!request_path.starts_with(cookie_path)) return false;
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

bool is_expired(const cookie& c, time_point now) { return c.expiry && *c.expiry <= now; }

std::string request_path_of(const request_target& t) { return t.path.empty() ? std::string("/") : t.path; }

time_point add_seconds(time_point now, std::int64_t delta) {
    if (delta <= 0) return earliest_time;
    if (delta >= (latest_time - now).count()) return latest_time;
    return now + std::chrono::seconds{delta};
}

}  // namespace

time_point system_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

cookie_jar::cookie_jar(clock now) : now_(std::move(now)) {}

bool cookie_jar::store(std::string_view set_cookie_text, const request_target& from) {
    auto parsed = parse_set_cookie(set_cookie_text);
    if (!parsed) return false;
    const time_point now = now_();

    cookie c;
    c.name = std::move(parsed->name);
    c.value = std::move(parsed->value);
    c.creation = now;

    // §5.3 step 3: Max-Age wins over Expires.
    if (parsed->max_age) {
        c.expiry = add_seconds(now, *parsed->max_age);
    } else if (parsed->expires) {
        c.expiry = std::clamp(*parsed->expires, earliest_time, latest_time);
    }

    // §5.3 steps 4-6. Hosts are compared in their ASCII serialisation; a Domain
    // that is not ASCII can never match one, so the cookie is ignored.
    if (parsed->domain) {
        const std::string& domain = *parsed->domain;
        bool ascii =
            std::all_of(domain.begin(), domain.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        if (!ascii || !domain_match(from.host, domain)) return false;
        c.host_only = false;
        c.domain = domain;
    } else {
        c.host_only = true;
        c.domain = from.host;
    }

    // §5.3 step 7
    c.path = parsed->path ? *parsed->path : default_cookie_path(request_path_of(from));
    c.secure = parsed->secure;
    c.http_only = parsed->http_only;

    std::unique_lock guard(lock_);
    // §5.3 step 11: a replacement keeps the old creation time (and its place).
    auto old = std::find_if(cookies_.begin(), cookies_.end(), [&](const cookie& o) {
        return o.name == c.name && o.domain == c.domain && o.path == c.path;
    });
    if (old != cookies_.end()) {
        c.creation = old->creation;
        if (is_expired(c, now)) {
            cookies_.erase(old);
        } else {
            *old = std::move(c);
        }
    } else if (!is_expired(c, now)) {
        cookies_.push_back(std::move(c));
    }
    // Expired cookies are dropped whenever the jar changes.
    std::erase_if(cookies_, [&](const cookie& o) { return is_expired(o, now); });
    return true;
}

std::vector<cookie> cookie_jar::cookies_for(const request_target& to) const {
    const time_point now = now_();
    const std::string path = request_path_of(to);
    std::vector<cookie> out;
    {
        std::shared_lock guard(lock_);
        for (const cookie& c : cookies_) {
            if (is_expired(c, now)) continue;
            bool host_ok = c.host_only ? to.host == c.domain : domain_match(to.host, c.domain);
            if (!host_ok || !path_match(path, c.path)) continue;
            if (c.secure && !to.secure()) continue;
            out.push_back(c);
        }
    }
    // §5.4 step 2: longer paths first, then earlier creation; storage order
    // breaks remaining ties because it follows creation.
    std::stable_sort(out.begin(), out.end(), [](const cookie& a, const cookie& b) {
        if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
        return a.creation < b.creation;
    });
    return out;
}

std::string cookie_jar::cookie_header(const request_target& to) const {
    std::string header;
    for (const cookie& c : cookies_for(to)) {
        if (!header.empty()) header += "; ";
        header += c.name;
        header += '=';
        header += c.value;
    }
    return header;
}

void cookie_jar::clear() {
    std::unique_lock guard(lock_);
    cookies_.clear();
}

std::vector<cookie> cookie_jar::all() const {
    const time_point now = now_();
    std::shared_lock guard(lock_);
    std::vector<cookie> out;
    for (const cookie& c : cookies_) {
        if (!is_expired(c, now)) out.push_back(c);
    }
    return out;
}

}  // namespace korvel::cookies
