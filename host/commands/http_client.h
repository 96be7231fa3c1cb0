#pragma once
// The backend HTTP client over libcurl: one I/O thread drives every transfer through a
// multi handle (so no command task waits on the network), idle easy handles are kept for
// reuse, connections and TLS sessions are shared between calls, and curl's error codes are
// mapped to texts in one place.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/request_rules.h"
#include "core/result.h"

namespace korvel {

inline constexpr std::string_view backend_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

struct http_client_options {
    std::string ca_pem;                        // trusted roots, PEM
    std::chrono::milliseconds timeout{30000};  // per request, from sending to the end of the body
    // Reads one environment variable (null when unset); proxies come only from it.
    std::function<const char*(const char*)> env;
};

// The proxy a request of `scheme` goes through, from the proxy environment variables.
struct proxy_choice {
    std::string proxy;     // "" for none
    std::string no_proxy;  // hosts that bypass it
};
proxy_choice choose_proxy(std::string_view scheme, const std::function<const char*(const char*)>& env);

struct http_request {
    std::string method = "GET";           // "GET" or "POST"
    std::string url;                      // serialised absolute URL
    header_list headers;                  // sent as given; "" values too
    std::optional<std::string> body;      // POST body (empty body when nullopt)
    std::optional<std::size_t> max_body;  // stop reading past this many bytes
};

struct http_response {
    long status = 0;
    header_list headers;  // of the final head, names lower-cased, in order
    std::string body;
    // Set when the head arrived but the body did not come whole.
    std::optional<std::string> body_error;
    bool body_too_large = false;

    std::optional<std::string> header(std::string_view name) const;
    std::vector<std::string> header_values(std::string_view name) const;
};

using http_done = std::function<void(result<http_response>)>;

class http_client {
public:
    static result<std::shared_ptr<http_client>> create(http_client_options options);
    // Finishes the transfers under way (each one's `done` runs) before returning.
    ~http_client();
    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;

    // Sends one request and reads its answer; `done` runs once, on the client's I/O thread.
    // It gets curl's error text when no complete response head arrived; a later failure is
    // left in body_error.
    void start(http_request request, http_done done) const;

private:
    struct easy;
    struct shared;
    struct transfer;
    struct engine;
    explicit http_client(http_client_options options);

    std::unique_ptr<easy> acquire() const;
    void release(std::unique_ptr<easy> handle) const;
    void finish(std::unique_ptr<transfer> t, int code) const;

    http_client_options options_;
    proxy_choice https_proxy_;
    proxy_choice http_proxy_;
    std::unique_ptr<shared> shared_;
    mutable std::mutex idle_lock_;
    mutable std::vector<std::unique_ptr<easy>> idle_;
    std::unique_ptr<engine> engine_;
};

// The roots built into the program, optionally followed by one extra PEM.
std::string trusted_roots_pem(std::string_view extra_pem);

// CURLOPT_SSL_OPTIONS for the TLS backend curl reports in use (`ssl_version` of
// curl_version_info: "OpenSSL/3.0.11", "Schannel", inactive ones in parentheses). Schannel
// checks revocation of the whole chain and refuses a connection whose status it cannot learn
// (offline, or no revocation point for a root given as a blob); best effort still refuses a
// revoked certificate. Other backends keep curl's defaults.
long tls_options_for(std::string_view ssl_version);

}  // namespace korvel
