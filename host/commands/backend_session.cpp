#include "commands/backend_session.h"

#include <cstdio>
#include <optional>

#include "platform/private_file.h"

namespace korvel {

backend_session::backend_session(service_settings settings, url::url origin, std::shared_ptr<http_client> client,
                                 std::unique_ptr<cookies::cookie_session> cookies, std::string storage_notice)
    : settings_(std::move(settings)),
      origin_(std::move(origin)),
      client_(std::move(client)),
      cookies_(std::move(cookies)),
      storage_notice_(std::move(storage_notice)) {}

void backend_session::exchange(http_request request, const url::url& target, std::uint64_t generation,
                               const executor& post, http_done done) const {
    std::string cookie = cookies::cookie_header_within(*cookies_, cookies::target_of(target), generation);
    if (!cookie.empty()) request.headers.emplace_back("cookie", std::move(cookie));
    client_->start(std::move(request), [this, target = cookies::target_of(target), generation, post,
                                        done = std::move(done)](result<http_response> response) mutable {
        post([this, target = std::move(target), generation, done = std::move(done),
              response = std::move(response)]() mutable {
            if (response) {
                report_cookie_file(cookies::store_answer_cookies(*cookies_, response->header_values("set-cookie"),
                                                                 target, generation));
            }
            done(std::move(response));
        });
    });
}

void backend_session::clear_cookies() const { report_cookie_file(cookies::clear_backend_session(*cookies_)); }

void backend_session::report_cookie_file(const result<void>& outcome) const {
    std::lock_guard lock(report_lock_);
    if (outcome.ok()) {
        last_report_.clear();
        return;
    }
    if (outcome.error_text() == last_report_) return;
    last_report_ = outcome.error_text();
    std::fprintf(stderr, "%s\n", last_report_.c_str());
}

namespace {

// A store that holds nothing: no file is read, written or removed.
file_store memory_only_store() {
    return file_store{
        [](const std::filesystem::path&, std::size_t) -> result<std::optional<std::string>> {
            return std::optional<std::string>();
        },
        [](const std::filesystem::path&, std::string_view) -> result<void> { return {}; },
        [](const std::filesystem::path&) -> result<void> { return {}; },
    };
}

}  // namespace

result<std::shared_ptr<backend_session>> create_backend_session(const service_settings& settings,
                                                                const std::filesystem::path& data_dir,
                                                                backend_session_options options) {
    auto origin = url::url::parse(settings.origin);
    if (!origin) return fail("failed to build backend HTTP client");
    // The shell narrows the folder at start; one that stayed open to others could be read or
    // planted by them, so the session keeps out of it. A folder not there yet is made owner-only.
    auto owner_only = platform::is_owner_only(data_dir);
    const bool memory_only = owner_only.ok() && !*owner_only;
    if (memory_only)
        std::fprintf(stderr, "data folder %s is open to others: session kept in memory\n", data_dir.string().c_str());
    auto cookies =
        std::make_unique<cookies::cookie_session>(cookies::cookie_file_path(data_dir), cookies::origin_root(*origin),
                                                  memory_only ? memory_only_store() : platform::private_file_store());
    // A file that cannot be taken starts an empty jar; the one line says why.
    if (auto loaded = cookies::load_cookie_file(*cookies); !loaded)
        std::fprintf(stderr, "%s\n", loaded.error_text().c_str());
    auto client = http_client::create(
        http_client_options{trusted_roots_pem(settings.extra_ca_pem), options.timeout, std::move(options.env)});
    if (!client) return fail("failed to build backend HTTP client");
    return std::make_shared<backend_session>(settings, std::move(*origin), std::move(*client), std::move(cookies),
                                             memory_only ? std::string(memory_only_session_notice) : std::string());
}

}  // namespace korvel
