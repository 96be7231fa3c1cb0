#include "core/url.h"

#include <cstddef>

#include "core/text.h"
#include "core/url_host.h"
#include "core/url_percent.h"

namespace korvel::url {

using namespace detail;

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// URL Standard, special schemes: default ports ("file" has none).
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// URL Standard, Windows drive letter: an ASCII alpha then ":" or "|" (normalized: ":" only).
bool is_windows_drive_letter(std::u32string_view s, bool normalized) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2), false)) return false;
    if (s.size() == 2) return true;
    const char32_t c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

using text::ascii_iequals;

bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

}  // namespace

enum class parse_state {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

class parser {
public:
    // How a run ended: `refused` is the standard's plain "return" that leaves a URL unchanged
    // under a state override.
    enum class outcome { done, refused, failure };

    static result<url> parse(std::string_view input, const url* base) {
        std::u32string code_points = decode_utf8(input);
        // URL Standard, basic URL parser: steps 1-3, strip leading and trailing C0 control or space.
        std::size_t begin = 0, end = code_points.size();
        while (begin < end && code_points[begin] <= 0x20) ++begin;
        while (end > begin && code_points[end - 1] <= 0x20) --end;
        url out;
        std::string error;
        const auto ended =
            run(std::u32string_view(code_points).substr(begin, end - begin), base, out, std::nullopt, error);
        if (ended == outcome::failure) return fail(error);
        return out;
    }

    // A setter's run: the URL is changed in place, as the standard's setters do.
    static bool run_setter(url& target, std::string_view input, parse_state state_override) {
        const std::string before = target.href();
        std::string error;
        const auto ended = run(decode_utf8(input), nullptr, target, state_override, error);
        return ended == outcome::done || target.href() != before;
    }

    static void shorten_path(url& u) {
        // URL Standard, shorten a URL's path: a file URL keeps its drive letter.
        if (u.scheme_ == "file" && u.path_.size() == 1 && is_normalized_windows_drive_letter(u.path_[0])) return;
        if (!u.path_.empty()) u.path_.pop_back();
    }

    static bool includes_credentials(const url& u) { return !u.username_.empty() || !u.password_.empty(); }

private:
    // What one state did with a code point: nothing (go on) or how the run ended.
    using step = std::optional<outcome>;

    parser(std::u32string_view raw, const url* base, url& u, std::optional<parse_state> state_override)
        : base(base), u(u), state_override(state_override), state(state_override.value_or(parse_state::scheme_start)) {
        // Step 3: remove all ASCII tab or newline.
        input.reserve(raw.size());
        for (char32_t c : raw)
            if (c != '\t' && c != '\n' && c != '\r') input += c;
        n = static_cast<std::ptrdiff_t>(input.size());
    }

    static outcome run(std::u32string_view raw, const url* base, url& u, std::optional<parse_state> state_override,
                       std::string& error) {
        parser p(raw, base, u, state_override);
        const outcome ended = p.run();
        error = std::move(p.error);
        return ended;
    }

    outcome run() {
        for (;; ++pointer) {
            if (auto ended = dispatch(at(pointer))) return *ended;
            if (pointer >= n) break;
        }
        return outcome::done;
    }

    step dispatch(char32_t c) {
        switch (state) {
            case parse_state::scheme_start:
                return scheme_start_state(c);
            case parse_state::scheme:
                return scheme_state(c);
            case parse_state::no_scheme:
                return no_scheme_state(c);
            case parse_state::special_relative_or_authority:
                return special_relative_or_authority_state(c);
            case parse_state::path_or_authority:
                return path_or_authority_state(c);
            case parse_state::relative:
                return relative_state(c);
            case parse_state::relative_slash:
                return relative_slash_state(c);
            case parse_state::special_authority_slashes:
                return special_authority_slashes_state(c);
            case parse_state::special_authority_ignore_slashes:
                return special_authority_ignore_slashes_state(c);
            case parse_state::authority:
                return authority_state(c);
            case parse_state::host:
            case parse_state::hostname:
                return host_state(c);
            case parse_state::port:
                return port_state(c);
            case parse_state::file:
                return file_state(c);
            case parse_state::file_slash:
                return file_slash_state(c);
            case parse_state::file_host:
                return file_host_state(c);
            case parse_state::path_start:
                return path_start_state(c);
            case parse_state::path:
                return path_state(c);
            case parse_state::opaque_path:
                return opaque_path_state(c);
            case parse_state::query:
                return query_state(c);
            case parse_state::fragment:
                return fragment_state(c);
        }
        return std::nullopt;
    }

    char32_t at(std::ptrdiff_t i) const { return i >= 0 && i < n ? input[i] : kEof; }
    // "Set state to `next` and decrease pointer by 1": the code point is read again there.
    void reconsume_in(parse_state next) {
        state = next;
        --pointer;
    }
    // "Set url's query to the empty string and state to query state", and the same for the fragment.
    void start_query() {
        u.query_ = std::string();
        state = parse_state::query;
    }
    void start_fragment() {
        u.fragment_ = std::string();
        state = parse_state::fragment;
    }
    bool remaining_starts_with(char32_t c) const { return at(pointer + 1) == c; }
    outcome failure(std::string text) {
        error = std::move(text);
        return outcome::failure;
    }

    step scheme_start_state(char32_t c) {
        // URL Standard, scheme start state.
        if (is_ascii_alpha(c)) {
            buffer += ascii_lower(c);
            state = parse_state::scheme;
        } else if (!state_override) {
            reconsume_in(parse_state::no_scheme);
        } else {
            return failure("invalid scheme");
        }
        return std::nullopt;
    }

    step scheme_state(char32_t c) {
        // URL Standard, scheme state.
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
            buffer += ascii_lower(c);
        } else if (c == ':') {
            const std::string scheme = encode_utf8(buffer);
            if (state_override) {
                // Step 2.1: a scheme change may not cross special / non-special, nor
                // make a file URL of one with credentials or a port, nor leave an empty-host file URL.
                if (u.is_special() != is_special_scheme(scheme)) return outcome::refused;
                if ((includes_credentials(u) || u.port_) && scheme == "file") return outcome::refused;
                if (u.scheme_ == "file" && u.host_ && u.host_->empty()) return outcome::refused;
            }
            u.scheme_ = scheme;
            if (state_override) {
                if (u.port_ && u.port_ == default_port(u.scheme_)) u.port_.reset();
                return outcome::done;
            }
            buffer.clear();
            if (u.scheme_ == "file") {
                state = parse_state::file;
            } else if (u.is_special() && base && base->scheme_ == u.scheme_) {
                state = parse_state::special_relative_or_authority;
            } else if (u.is_special()) {
                state = parse_state::special_authority_slashes;
            } else if (remaining_starts_with('/')) {
                state = parse_state::path_or_authority;
                ++pointer;
            } else {
                u.path_.assign(1, std::string());
                u.opaque_path_ = true;
                state = parse_state::opaque_path;
            }
        } else if (!state_override) {
            buffer.clear();
            state = parse_state::no_scheme;
            pointer = -1;
        } else {
            return failure("invalid scheme");
        }
        return std::nullopt;
    }

    step no_scheme_state(char32_t c) {
        // URL Standard, no scheme state.
        if (!base || (base->opaque_path_ && c != '#')) {
            return failure("relative URL without a base");
        } else if (base->opaque_path_ && c == '#') {
            u.scheme_ = base->scheme_;
            u.path_ = base->path_;
            u.opaque_path_ = true;
            u.query_ = base->query_;
            start_fragment();
        } else if (base->scheme_ != "file") {
            reconsume_in(parse_state::relative);
        } else {
            reconsume_in(parse_state::file);
        }
        return std::nullopt;
    }

    step special_relative_or_authority_state(char32_t c) {
        if (c == '/' && remaining_starts_with('/')) {
            state = parse_state::special_authority_ignore_slashes;
            ++pointer;
        } else {
            reconsume_in(parse_state::relative);
        }
        return std::nullopt;
    }

    step path_or_authority_state(char32_t c) {
        if (c == '/') {
            state = parse_state::authority;
        } else {
            reconsume_in(parse_state::path);
        }
        return std::nullopt;
    }

    step relative_state(char32_t c) {
        // URL Standard, relative state.
        u.scheme_ = base->scheme_;
        if (c == '/' || (u.is_special() && c == '\\')) {
            state = parse_state::relative_slash;
        } else {
            u.username_ = base->username_;
            u.password_ = base->password_;
            u.host_ = base->host_;
            u.port_ = base->port_;
            u.path_ = base->path_;
            u.query_ = base->query_;
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            } else if (c != kEof) {
                u.query_.reset();
                shorten_path(u);
                reconsume_in(parse_state::path);
            }
        }
        return std::nullopt;
    }

    step relative_slash_state(char32_t c) {
        if (u.is_special() && (c == '/' || c == '\\')) {
            state = parse_state::special_authority_ignore_slashes;
        } else if (c == '/') {
            state = parse_state::authority;
        } else {
            u.username_ = base->username_;
            u.password_ = base->password_;
            u.host_ = base->host_;
            u.port_ = base->port_;
            reconsume_in(parse_state::path);
        }
        return std::nullopt;
    }

    step special_authority_slashes_state(char32_t c) {
        state = parse_state::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with('/')) {
            ++pointer;
        } else {
            --pointer;
        }
        return std::nullopt;
    }

    step special_authority_ignore_slashes_state(char32_t c) {
        if (c != '/' && c != '\\') {
            reconsume_in(parse_state::authority);
        }
        return std::nullopt;
    }

    step authority_state(char32_t c) {
        // URL Standard, authority state.
        if (c == '@') {
            if (at_sign_seen) buffer.insert(0, U"%40");
            at_sign_seen = true;
            for (char32_t cp : buffer) {
                if (cp == ':' && !password_token_seen) {
                    password_token_seen = true;
                    continue;
                }
                append_percent_encoded(password_token_seen ? u.password_ : u.username_, cp, encode_set::userinfo);
            }
            buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (u.is_special() && c == '\\')) {
            if (at_sign_seen && buffer.empty()) return failure("missing host");
            pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
            buffer.clear();
            state = parse_state::host;
        } else {
            buffer += c;
        }
        return std::nullopt;
    }

    step host_state(char32_t c) {
        // URL Standard, host state.
        if (state_override && u.scheme_ == "file") {
            --pointer;
            state = parse_state::file_host;
        } else if (c == ':' && !inside_brackets) {
            if (buffer.empty()) return failure("missing host");
            if (state_override == parse_state::hostname) return outcome::refused;
            auto host = parse_host(buffer, !u.is_special());
            if (!host) return failure(host.error_text());
            u.host_ = std::move(host).value();
            buffer.clear();
            state = parse_state::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (u.is_special() && c == '\\')) {
            --pointer;
            if (u.is_special() && buffer.empty()) return failure("missing host");
            if (state_override && buffer.empty() && (includes_credentials(u) || u.port_)) return outcome::refused;
            auto host = parse_host(buffer, !u.is_special());
            if (!host) return failure(host.error_text());
            u.host_ = std::move(host).value();
            buffer.clear();
            state = parse_state::path_start;
            if (state_override) return outcome::done;
        } else {
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            buffer += c;
        }
        return std::nullopt;
    }

    step port_state(char32_t c) {
        // URL Standard, port state.
        if (is_ascii_digit(c)) {
            buffer += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (u.is_special() && c == '\\') || state_override) {
            if (!buffer.empty()) {
                std::uint32_t port = 0;
                for (char32_t d : buffer) {
                    port = port * 10 + (d - '0');
                    if (port > 65535) return failure("invalid port");
                }
                if (default_port(u.scheme_) == port) {
                    u.port_.reset();
                } else {
                    u.port_ = static_cast<std::uint16_t>(port);
                }
                buffer.clear();
                if (state_override) return outcome::done;
            }
            if (state_override) return failure("invalid port");
            reconsume_in(parse_state::path_start);
        } else {
            return failure("invalid port");
        }
        return std::nullopt;
    }

    step file_state(char32_t c) {
        // URL Standard, file state.
        u.scheme_ = "file";
        u.host_ = std::string();
        if (c == '/' || c == '\\') {
            state = parse_state::file_slash;
        } else if (base && base->scheme_ == "file") {
            u.host_ = base->host_;
            u.path_ = base->path_;
            u.query_ = base->query_;
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            } else if (c != kEof) {
                u.query_.reset();
                if (!starts_with_windows_drive_letter(std::u32string_view(input).substr(pointer))) {
                    shorten_path(u);
                } else {
                    u.path_.clear();
                }
                reconsume_in(parse_state::path);
            }
        } else {
            reconsume_in(parse_state::path);
        }
        return std::nullopt;
    }

    step file_slash_state(char32_t c) {
        // URL Standard, file slash state.
        if (c == '/' || c == '\\') {
            state = parse_state::file_host;
        } else {
            if (base && base->scheme_ == "file") {
                u.host_ = base->host_;
                if (!starts_with_windows_drive_letter(std::u32string_view(input).substr(pointer)) &&
                    !base->path_.empty() && is_normalized_windows_drive_letter(base->path_[0]))
                    u.path_.push_back(base->path_[0]);
            }
            reconsume_in(parse_state::path);
        }
        return std::nullopt;
    }

    step file_host_state(char32_t c) {
        // URL Standard, file host state.
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --pointer;
            if (!state_override && is_windows_drive_letter(buffer, false)) {
                // The drive letter becomes the first path segment, not a host.
                path_buffer = encode_utf8(buffer);
                buffer.clear();
                state = parse_state::path;
            } else if (buffer.empty()) {
                u.host_ = std::string();
                if (state_override) return outcome::done;
                state = parse_state::path_start;
            } else {
                auto host = parse_host(buffer, !u.is_special());
                if (!host) return failure(host.error_text());
                u.host_ = host.value() == "localhost" ? std::string() : std::move(host).value();
                if (state_override) return outcome::done;
                buffer.clear();
                state = parse_state::path_start;
            }
        } else {
            buffer += c;
        }
        return std::nullopt;
    }

    step path_start_state(char32_t c) {
        // URL Standard, path start state.
        if (u.is_special()) {
            state = parse_state::path;
            if (c != '/' && c != '\\') --pointer;
        } else if (!state_override && c == '?') {
            start_query();
        } else if (!state_override && c == '#') {
            start_fragment();
        } else if (c != kEof) {
            state = parse_state::path;
            if (c != '/') --pointer;
        } else if (state_override && !u.host_) {
            u.path_.emplace_back();
        }
        return std::nullopt;
    }

    step path_state(char32_t c) {
        // URL Standard, path state.
        if (c == kEof || c == '/' || (u.is_special() && c == '\\') || (!state_override && (c == '?' || c == '#'))) {
            const bool slash = c == '/' || (u.is_special() && c == '\\');
            if (is_double_dot_segment(path_buffer)) {
                shorten_path(u);
                if (!slash) u.path_.emplace_back();
            } else if (is_single_dot_segment(path_buffer) && !slash) {
                u.path_.emplace_back();
            } else if (!is_single_dot_segment(path_buffer)) {
                if (u.scheme_ == "file" && u.path_.empty() && is_windows_drive_letter(decode_utf8(path_buffer), false))
                    path_buffer[1] = ':';
                u.path_.push_back(std::move(path_buffer));
            }
            path_buffer.clear();
            if (c == '?') {
                start_query();
            }
            if (c == '#') {
                start_fragment();
            }
        } else {
            append_percent_encoded(path_buffer, c, encode_set::path);
        }
        return std::nullopt;
    }

    step opaque_path_state(char32_t c) {
        // URL Standard, opaque path state.
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c == ' ') {
            // A space just before a query or fragment is encoded so that it survives
            // their removal.
            const char32_t next = at(pointer + 1);
            u.path_[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
            append_percent_encoded(u.path_[0], c, encode_set::c0_control);
        }
        return std::nullopt;
    }

    step query_state(char32_t c) {
        // URL Standard, query state (UTF-8 only).
        if (!state_override && c == '#') {
            start_fragment();
        } else if (c != kEof) {
            append_percent_encoded(*u.query_, c, u.is_special() ? encode_set::special_query : encode_set::query);
        }
        return std::nullopt;
    }

    step fragment_state(char32_t c) {
        if (c != kEof) append_percent_encoded(*u.fragment_, c, encode_set::fragment);
        return std::nullopt;
    }

    std::u32string input;
    std::ptrdiff_t n = 0;
    const url* base;
    url& u;
    std::optional<parse_state> state_override;
    parse_state state;
    std::string error;
    std::u32string buffer;    // scheme, authority, host and port text
    std::string path_buffer;  // path segment, already percent-encoded
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    std::ptrdiff_t pointer = 0;
};

result<url> url::parse(std::string_view input, const url* base) { return parser::parse(input, base); }

bool url::is_special() const { return is_special_scheme(scheme_); }

std::string url::pathname() const {
    // URL Standard, URL path serializer.
    if (opaque_path_) return path_.empty() ? std::string() : path_[0];
    std::string out;
    for (const auto& segment : path_) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string url::href() const {
    // URL Standard, URL serializer.
    std::string out = scheme_ + ':';
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ':' + password_;
            out += '@';
        }
        out += *host_;
        if (port_) out += ':' + std::to_string(*port_);
    } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
        // Step 3: "/." keeps a path starting with "//" from reading as a host.
        out += "/.";
    }
    out += pathname();
    if (query_) out += '?' + *query_;
    if (fragment_) out += '#' + *fragment_;
    return out;
}

std::string url::origin() const {
    // URL Standard, origin.
    if (scheme_ == "blob") {
        auto inner = url::parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
        std::string out = scheme_ + "://" + host_.value_or("");
        if (port_) out += ':' + std::to_string(*port_);
        return out;
    }
    return "null";
}

std::string url::protocol() const { return scheme_ + ':'; }

std::string url::host() const {
    if (!host_) return std::string();
    if (!port_) return *host_;
    return *host_ + ':' + std::to_string(*port_);
}

std::string url::hostname() const { return host_.value_or(""); }

std::string url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string url::search() const { return query_ && !query_->empty() ? '?' + *query_ : std::string(); }

std::string url::hash() const { return fragment_ && !fragment_->empty() ? '#' + *fragment_ : std::string(); }

bool url::set_href(std::string_view input) {
    auto parsed = url::parse(input);
    if (!parsed) return false;
    *this = std::move(parsed).value();
    return true;
}

bool url::set_protocol(std::string_view input) {
    // URL API, protocol setter: the value followed by ":" through the scheme start state.
    return parser::run_setter(*this, std::string(input) + ':', parse_state::scheme_start);
}

namespace {
// URL Standard, cannot have a username/password/port.
bool cannot_have_credentials_or_port(const url& u) {
    return !u.has_host() || u.hostname().empty() || u.scheme() == "file";
}
}  // namespace

bool url::set_username(std::string_view input) {
    if (cannot_have_credentials_or_port(*this)) return false;
    username_ = percent_encode(input, encode_set::userinfo);
    return true;
}

bool url::set_password(std::string_view input) {
    if (cannot_have_credentials_or_port(*this)) return false;
    password_ = percent_encode(input, encode_set::userinfo);
    return true;
}

bool url::set_host(std::string_view input) {
    if (opaque_path_) return false;
    return parser::run_setter(*this, input, parse_state::host);
}

bool url::set_hostname(std::string_view input) {
    if (opaque_path_) return false;
    return parser::run_setter(*this, input, parse_state::hostname);
}

bool url::set_port(std::string_view input) {
    if (cannot_have_credentials_or_port(*this)) return false;
    if (input.empty()) {
        port_.reset();
        return true;
    }
    return parser::run_setter(*this, input, parse_state::port);
}

bool url::set_pathname(std::string_view input) {
    if (opaque_path_) return false;
    path_.clear();
    return parser::run_setter(*this, input, parse_state::path_start);
}

void url::set_search(std::string_view input) {
    if (input.empty()) {
        query_.reset();
        return;
    }
    if (input.front() == '?') input.remove_prefix(1);
    query_ = std::string();
    (void)parser::run_setter(*this, input, parse_state::query);
}

void url::set_hash(std::string_view input) {
    if (input.empty()) {
        fragment_.reset();
        return;
    }
    if (input.front() == '#') input.remove_prefix(1);
    fragment_ = std::string();
    (void)parser::run_setter(*this, input, parse_state::fragment);
}

}  // namespace korvel::url
