#include "core/cookie_file.h"

#include "core/text.h"
#include "core/utf8.h"

namespace korvel::cookies {
namespace {

bool is_header_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

bool all_header_bytes(std::string_view s) {
    for (char c : s) {
        if (!is_header_byte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) { return text::trim(s, text::ascii_space); }

// RFC 9110 tchar
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A comma separates two cookies only when optional spaces or tabs, one or more
// token characters and "=" follow it; the comma of "Thu, 01 Jan 1970" does not.
bool starts_new_cookie(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    std::size_t token_start = i;
    while (i < rest.size() && is_token_char(rest[i])) ++i;
    return i > token_start && i < rest.size() && rest[i] == '=';
}

std::vector<std::string_view> split_folded(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ',' && starts_new_cookie(value.substr(i + 1))) {
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(value.substr(start));
    return pieces;
}

}  // namespace

std::filesystem::path cookie_file_path(const std::filesystem::path& data_dir) {
    return data_dir / std::string(cookie_file_name);
}

cookie_session::cookie_session(std::filesystem::path file, request_target origin_root, file_store store,
                               std::shared_ptr<cookie_jar> jar)
    : file_(std::move(file)), origin_(std::move(origin_root)), store_(std::move(store)), jar_(std::move(jar)) {}

std::string origin_cookie_header(const cookie_jar& jar, const request_target& origin_root) {
    return jar.cookie_header(origin_root);
}

std::string origin_cookie_header(const cookie_session& session) {
    return origin_cookie_header(session.jar(), session.origin());
}

void store_response_cookies(cookie_jar& jar, const std::vector<std::string>& set_cookie_values,
                            const request_target& response_url) {
    for (const std::string& value : set_cookie_values) {
        if (!all_header_bytes(value)) continue;
        for (std::string_view piece : split_folded(value)) {
            piece = trim(piece);
            if (!piece.empty()) jar.store(piece, response_url);
        }
    }
}

namespace {

// The caller holds session.save_lock_.
result<void> save_locked(const cookie_session& session, std::optional<std::string>& on_disk) {
    std::string text = origin_cookie_header(session);
    if (on_disk == text) return {};
    // The jar stays authoritative: a failed save changes nothing in it, the next one retries.
    auto saved = text.empty() ? session.store().remove(session.file()) : session.store().write(session.file(), text);
    if (!saved) {
        on_disk.reset();
        return fail("cookie file " + session.file().string() + " not saved: " + saved.error_text());
    }
    on_disk = std::move(text);
    return {};
}

}  // namespace

std::uint64_t cookie_session::generation() const {
    std::lock_guard guard(save_lock_);
    return generation_;
}

result<void> save_cookie_file(const cookie_session& session) {
    std::lock_guard guard(session.save_lock_);
    return save_locked(session, session.on_disk_);
}

std::string cookie_header_within(const cookie_session& session, const request_target& to, std::uint64_t generation) {
    std::lock_guard guard(session.save_lock_);
    return generation == session.generation_ ? session.jar().cookie_header(to) : std::string();
}

result<void> store_answer_cookies(const cookie_session& session, const std::vector<std::string>& set_cookie_values,
                                  const request_target& response_url, std::uint64_t generation) {
    std::lock_guard guard(session.save_lock_);
    if (generation != session.generation_) return {};
    store_response_cookies(session.jar(), set_cookie_values, response_url);
    return save_locked(session, session.on_disk_);
}

void load_cookie_text(cookie_jar& jar, std::string_view text, const request_target& origin_root) {
    std::string_view rest = text;
    while (true) {
        std::size_t end = rest.find(';');
        std::string_view piece = trim(rest.substr(0, end));
        // A pair the Cookie header could not carry unchanged is never admitted,
        // like a Set-Cookie value holding such a byte.
        if (piece.find('=') != std::string_view::npos && all_header_bytes(piece)) jar.store(piece, origin_root);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

result<void> load_cookie_file(const cookie_session& session) {
    // A link, FIFO or device at the path, or a huge file, must neither hang nor flood start-up.
    auto read = session.store().read(session.file(), max_cookie_file_bytes);
    const std::string ignored = "cookie file " + session.file().string() + " ignored: ";
    if (!read) return fail(ignored + read.error_text());
    if (!*read) return {};
    if (!is_valid_utf8(**read)) return fail(ignored + "not UTF-8 text");
    load_cookie_text(session.jar(), **read, session.origin());
    // A file in the jar's own form needs no rewrite at the first answer; any other is normalised then.
    std::lock_guard guard(session.save_lock_);
    if (origin_cookie_header(session) == **read) session.on_disk_ = **read;
    return {};
}

result<void> clear_backend_session(const cookie_session& session) {
    // Held throughout so no save writes the file between the clearing and the delete.
    std::lock_guard guard(session.save_lock_);
    ++session.generation_;
    // Every cookie goes, not only those the origin's root receives: one set for a deeper path
    // or for the parent domain would otherwise outlive the sign-out and be sent again.
    session.jar().clear();
    session.on_disk_.reset();
    if (auto removed = session.store_.remove(session.file_); !removed)
        return fail("cookie file " + session.file_.string() + " not deleted: " + removed.error_text());
    session.on_disk_ = std::string();
    return {};
}

bool has_cookies(const cookie_session& session) { return !origin_cookie_header(session).empty(); }

}  // namespace korvel::cookies
