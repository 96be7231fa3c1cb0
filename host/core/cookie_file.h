#pragma once
// The backend cookie session: the jar, the service origin it is read for, and
// the cookie file that mirrors the origin's Cookie header across restarts.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cookie_jar.h"
#include "core/file_store.h"
#include "core/result.h"
#include "core/url.h"

namespace korvel::cookies {

inline constexpr std::string_view cookie_file_name = "zentiro-cookies.txt";
// Appended to a cookie name to make the Set-Cookie value that removes it.
inline constexpr std::string_view expiry_template = "=; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/";

// The data directory joined with the cookie file name.
std::filesystem::path cookie_file_path(const std::filesystem::path& data_dir);

// The root URL of an origin (scheme and host of `origin`, path "/").
inline request_target origin_root(const url::url& origin) {
    return request_target{origin.scheme(), origin.hostname(), "/"};
}

class cookie_session {
public:
    // `store` reads and writes `file`; the platform layer supplies the real one.
    cookie_session(std::filesystem::path file, request_target origin_root, file_store store,
                   std::shared_ptr<cookie_jar> jar = std::make_shared<cookie_jar>());

    cookie_session(const cookie_session&) = delete;
    cookie_session& operator=(const cookie_session&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const file_store& store() const { return store_; }
    const request_target& origin() const { return origin_; }
    cookie_jar& jar() const { return *jar_; }
    const std::shared_ptr<cookie_jar>& shared_jar() const { return jar_; }

    // Counts the clearings (sign-out, reset). A request remembers the value it was sent under;
    // its answer may store cookies only while the value is unchanged, so a late answer cannot
    // bring a cleared session back.
    std::uint64_t generation() const;

private:
    friend result<void> save_cookie_file(const cookie_session& session);
    friend std::string cookie_header_within(const cookie_session& session, const request_target& to,
                                            std::uint64_t generation);
    friend result<void> store_answer_cookies(const cookie_session& session,
                                             const std::vector<std::string>& set_cookie_values,
                                             const request_target& response_url, std::uint64_t generation);
    friend result<void> clear_backend_session(const cookie_session& session);
    friend result<void> load_cookie_file(const cookie_session& session);

    std::filesystem::path file_;
    request_target origin_;
    file_store store_;
    std::shared_ptr<cookie_jar> jar_;
    // Keeps concurrent saves in order so the file ends with the latest jar.
    mutable std::mutex save_lock_;
    // The text the file is known to hold ("" for no file), or nothing when unknown; a save
    // of the same text is skipped, so polling answers that change no cookie write nothing.
    mutable std::optional<std::string> on_disk_;
    // Guarded by save_lock_, like every store of an answer and every clearing.
    mutable std::uint64_t generation_ = 0;
};

// The Cookie header text the jar sends to the origin's root URL, or "".
std::string origin_cookie_header(const cookie_jar& jar, const request_target& origin_root);
std::string origin_cookie_header(const cookie_session& session);

// Stores every cookie of a response's Set-Cookie header values, received from
// `response_url`. Values holding a byte other than tab or 32..126 are skipped;
// a value folding several cookies with commas yields each of them.
void store_response_cookies(cookie_jar& jar, const std::vector<std::string>& set_cookie_values,
                            const request_target& response_url);
inline void store_response_cookies(cookie_jar& jar, const std::vector<std::string>& set_cookie_values,
                                   const url::url& response_url) {
    store_response_cookies(jar, set_cookie_values, target_of(response_url));
}

// Writes the origin's Cookie header text as the whole file (owner-only, atomically
// replaced), or deletes the file when the text is empty. Nothing is touched when the file
// already holds that text as far as this session wrote, loaded or deleted it. A failure
// leaves the jar as it is (the next save tries again) and says what failed in one line.
result<void> save_cookie_file(const cookie_session& session);

// The Cookie header a request to `to` carries when the session is still in `generation`;
// "" once it was cleared since.
std::string cookie_header_within(const cookie_session& session, const request_target& to, std::uint64_t generation);

// store_response_cookies then save_cookie_file, both done only while the session is still in
// `generation` (the one the request was sent under); an answer to a request sent before a
// clearing changes nothing.
result<void> store_answer_cookies(const cookie_session& session, const std::vector<std::string>& set_cookie_values,
                                  const request_target& response_url, std::uint64_t generation);

// Larger cookie files are not read.
inline constexpr std::size_t max_cookie_file_bytes = 1 << 20;

// Fills the jar from the file as session cookies of the origin host, path "/". A missing
// file leaves the jar as it was. Anything else that is not a regular UTF-8 file of at most
// max_cookie_file_bytes (a link, a FIFO, a device, an unreadable or oversized file) is not
// read either, and the error says why in one line; the next save replaces it.
result<void> load_cookie_file(const cookie_session& session);

// Stores the pairs of a cookie file's text (`name=value; ...`) in the jar as session cookies
// of `origin_root`; a pair the Cookie header could not carry unchanged is skipped.
void load_cookie_text(cookie_jar& jar, std::string_view text, const request_target& origin_root);

// Empties the jar (every domain and path) and deletes the file. No request is sent; a file that could
// not be deleted is the error.
result<void> clear_backend_session(const cookie_session& session);

// True exactly when origin_cookie_header is non-empty.
bool has_cookies(const cookie_session& session);

}  // namespace korvel::cookies
