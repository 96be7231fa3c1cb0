#include "commands/backend_session.h"

#include <cstdio>

namespace korvel {

backend_session::backend_session(service_settings settings, url::url origin, std::shared_ptr<http_client> client,
                                 std::unique_ptr<cookies::cookie_session> cookies)
    : settings_(std::move(settings)),
      origin_(std::move(origin)),
      client_(std::move(client)),
      cookies_(std::move(cookies)) {}

void backend_session::exchange(http_request request, const url::url& target, const executor& post,
                               http_done done) const {
    std::string cookie = cookies_->jar().cookie_header(target);
    if (!cookie.empty()) request.headers.emplace_back("cookie", std::move(cookie));
    client_->start(std::move(request), [this, target, post, done = std::move(done)](result<http_response> response) mutable {
        post([this, target = std::move(target), done = std::move(done), response = std::move(response)]() mutable {
            if (response) {
                cookies::store_response_cookies(cookies_->jar(), response->header_values("set-cookie"), target);
                cookies::save_cookie_file(*cookies_);
            }
            done(std::move(response));
        });
    });
}

result<std::shared_ptr<backend_session>> create_backend_session(const service_settings& settings,
                                                                const std::filesystem::path& data_dir,
                                                                backend_session_options options) {
    auto origin = url::url::parse(settings.origin);
    if (!origin) return fail("failed to build backend HTTP client");
    auto cookies = std::make_unique<cookies::cookie_session>(cookies::cookie_file_path(data_dir),
                                                             cookies::origin_root(*origin));
    // A file that cannot be taken starts an empty jar; the one line says why.
    if (auto loaded = cookies::load_cookie_file(*cookies); !loaded)
        std::fprintf(stderr, "%s\n", loaded.error_text().c_str());
    auto client = http_client::create(
        http_client_options{trusted_roots_pem(settings.extra_ca_pem), options.timeout, std::move(options.env)});
    if (!client) return fail("failed to build backend HTTP client");
    return std::make_shared<backend_session>(settings, std::move(*origin), std::move(*client), std::move(cookies));
}

}  // namespace korvel
