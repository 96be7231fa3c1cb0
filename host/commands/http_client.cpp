#include "commands/http_client.h"

#include <curl/curl.h>
#if KORVEL_OPENSSL_ROOTS
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern const char korvel_ca_bundle_pem[];

namespace korvel {

namespace {

constexpr std::size_t max_idle_handles = 64;
constexpr std::size_t max_host_connections = 16;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Every curl failure becomes one text here: the code's description, then curl's detail.
std::string describe_curl_error(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) {
        std::string more = trim(detail);
        if (!more.empty() && more != text) text += ": " + more;
    }
    return text;
}

const char* first_env(const std::function<const char*(const char*)>& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = env(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// What the header and body callbacks fill for one transfer.
struct transfer_state {
    const http_request* request = nullptr;
    http_response response;
    bool head_complete = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<transfer_state*>(user);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        // A new head (after 1xx interim answers) replaces the previous one.
        t->response.headers.clear();
        t->head_complete = false;
        return line.size();
    }
    if (line == "\r\n" || line == "\n") {
        t->head_complete = true;
        return line.size();
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    auto& [name, value] = t->response.headers.emplace_back(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
    if (name == "content-length") {
        // Sizing the body once saves re-copying large answers; a wrong length costs nothing.
        std::size_t expected = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), expected);
        const std::size_t cap = t->request->max_body.value_or(std::size_t{64} << 20);
        if (ec == std::errc{} && end == value.data() + value.size()) t->response.body.reserve(std::min(expected, cap));
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<transfer_state*>(user);
    std::size_t n = size * count;
    if (t->request->max_body && t->response.body.size() + n > *t->request->max_body) {
        t->response.body_too_large = true;
        return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
}

#if KORVEL_OPENSSL_ROOTS
using root_store = X509_STORE;

void free_root_store(root_store* store) { X509_STORE_free(store); }

// Parses the roots once, the way curl reads a CA blob (certificates and CRLs of every PEM
// block, nothing usable is a failure), with the flags curl sets on its own store.
X509_STORE* build_root_store(const std::string& pem) {
    if (pem.empty() || pem.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) return nullptr;
    X509_STORE* store = X509_STORE_new();
    int added = 0;
    for (int i = 0; store && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if ((info->x509 && !X509_STORE_add_cert(store, info->x509)) ||
            (info->crl && !X509_STORE_add_crl(store, info->crl))) {
            added = 0;
            break;
        }
        added += (info->x509 ? 1 : 0) + (info->crl ? 1 : 0);
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    if (store && added > 0 && X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) == 1)
        return store;
    X509_STORE_free(store);
    return nullptr;
}

// Gives each new TLS context the shared, already parsed roots in place of its own store.
CURLcode use_root_store(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

// The shared store works only when curl runs over this same OpenSSL.
bool curl_takes_root_store() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !info->ssl_version) return false;
    if (std::string(info->ssl_version) != std::string("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING))
        return false;
    CURL* probe = curl_easy_init();
    if (!probe) return false;
    bool ok = curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &use_root_store) == CURLE_OK;
    curl_easy_cleanup(probe);
    return ok;
}
#else
// Without OpenSSL (Windows: curl over Schannel) the roots always reach curl as a CA blob.
struct root_store;

root_store* build_root_store(const std::string&) { return nullptr; }
void free_root_store(root_store*) {}
bool curl_takes_root_store() { return false; }
CURLcode use_root_store(CURL*, void*, void*) { return CURLE_NOT_BUILT_IN; }
#endif

}  // namespace

std::optional<std::string> http_response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

std::vector<std::string> http_response::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (key == name) values.push_back(value);
    return values;
}

long tls_options_for(std::string_view ssl_version) {
    std::string active;
    int depth = 0;
    for (char ch : ssl_version) {
        if (ch == '(') ++depth;
        if (depth == 0) active += ch;
        if (ch == ')' && depth > 0) --depth;
    }
    return active.find("Schannel") != std::string::npos ? static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT) : 0L;
}

proxy_choice choose_proxy(std::string_view scheme, const std::function<const char*(const char*)>& env) {
    proxy_choice choice;
    const char* proxy = scheme == "https" ? first_env(env, {"HTTPS_PROXY", "https_proxy"})
                                          : first_env(env, {"HTTP_PROXY", "http_proxy"});
    if (!proxy) proxy = first_env(env, {"ALL_PROXY", "all_proxy"});
    if (proxy) choice.proxy = proxy;
    if (const char* no_proxy = first_env(env, {"NO_PROXY", "no_proxy"})) choice.no_proxy = no_proxy;
    return choice;
}

std::string trusted_roots_pem(std::string_view extra_pem) {
    std::string pem = korvel_ca_bundle_pem;
    if (!extra_pem.empty()) {
        pem += "\n";
        pem += extra_pem;
    }
    return pem;
}

// DNS answers, TLS sessions and the parsed roots shared by every handle of the client.
struct http_client::shared {
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // Null when the roots go to curl as a blob instead: a CA blob is copied into and
    // compared against every connection, and parsed again for each new one.
    root_store* roots = nullptr;

    // An empty `ca_pem` keeps the blob.
    explicit shared(const std::string& ca_pem)
        : roots(!ca_pem.empty() && curl_takes_root_store() ? build_root_store(ca_pem) : nullptr) {
        handle = curl_share_init();
        if (!handle) return;
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &shared::lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &shared::unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~shared() {
        if (handle) curl_share_cleanup(handle);
        free_root_store(roots);
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// Owns one easy handle; its connection cache lives as long as the handle.
struct http_client::easy {
    CURL* handle = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    easy() : handle(curl_easy_init()) {}
    ~easy() {
        if (handle) curl_easy_cleanup(handle);
    }
    easy(const easy&) = delete;
    easy& operator=(const easy&) = delete;
};

// Owns a header list for the length of one transfer.
struct header_slist {
    curl_slist* list = nullptr;
    ~header_slist() { curl_slist_free_all(list); }
    bool append(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

// One request in flight: its handle, its data and whom to tell.
struct http_client::transfer {
    std::unique_ptr<easy> handle;
    http_request request;
    header_slist headers;
    transfer_state state;
    http_done done;
};

// The I/O thread: adds new transfers to the multi handle, drives them, finishes them.
struct http_client::engine {
    CURLM* multi = nullptr;
    std::mutex lock;
    std::vector<std::unique_ptr<transfer>> incoming;
    bool stopping = false;
    std::thread thread;

    // The thread's loop; ends once stopping with no transfer left in flight.
    void run(const http_client& client);
    // Hands new transfers to the multi handle (a refused one finishes at once).
    void add(const http_client& client, std::vector<std::unique_ptr<transfer>>& added) const;
    // Finishes every transfer curl reports done; true when there was one.
    bool finish_done(const http_client& client) const;
    // Waits for curl's sockets; spins instead while calls follow each other closely.
    void wait(bool busy, std::chrono::steady_clock::time_point& busy_until) const;
};

void http_client::engine::run(const http_client& client) {
    int running = 0;
    auto busy_until = std::chrono::steady_clock::time_point{};
    for (;;) {
        std::vector<std::unique_ptr<transfer>> added;
        bool stop = false;
        {
            std::lock_guard guard(lock);
            added.swap(incoming);
            stop = stopping;
        }
        add(client, added);
        curl_multi_perform(multi, &running);
        const bool finished = finish_done(client);
        // Stops only once every transfer already handed over has finished.
        if (stop && running == 0 && added.empty()) {
            std::lock_guard guard(lock);
            if (incoming.empty()) return;
            continue;
        }
        wait(!added.empty() || finished, busy_until);
    }
}

void http_client::engine::add(const http_client& client, std::vector<std::unique_ptr<transfer>>& added) const {
    for (auto& t : added) {
        CURL* h = t->handle->handle;
        curl_easy_setopt(h, CURLOPT_PRIVATE, t.get());
        if (curl_multi_add_handle(multi, h) != CURLM_OK) {
            client.finish(std::move(t), CURLE_FAILED_INIT);
            continue;
        }
        static_cast<void>(t.release());  // owned through CURLOPT_PRIVATE until it finishes
    }
}

bool http_client::engine::finish_done(const http_client& client) const {
    bool finished = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* h = message->easy_handle;
        CURLcode code = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(h, CURLINFO_PRIVATE, &owner);
        curl_multi_remove_handle(multi, h);
        finished = true;
        client.finish(std::unique_ptr<transfer>(reinterpret_cast<transfer*>(owner)), code);
    }
    return finished;
}

void http_client::engine::wait(bool busy, std::chrono::steady_clock::time_point& busy_until) const {
    // Shortly after a transfer was handed over or finished, the next one of the same call
    // usually follows within microseconds: stay awake for it instead of sleeping.
    if (busy) busy_until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    if (std::chrono::steady_clock::now() < busy_until) {
        curl_multi_poll(multi, nullptr, 0, 0, nullptr);
        std::this_thread::yield();
    } else {
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

http_client::http_client(http_client_options options) : options_(std::move(options)) {
    if (!options_.env) options_.env = [](const char* name) -> const char* { return std::getenv(name); };
    https_proxy_ = choose_proxy("https", options_.env);
    http_proxy_ = choose_proxy("http", options_.env);
}

http_client::~http_client() {
    if (!engine_) return;
    {
        std::lock_guard guard(engine_->lock);
        engine_->stopping = true;
    }
    curl_multi_wakeup(engine_->multi);
    if (engine_->thread.joinable()) engine_->thread.join();
    curl_multi_cleanup(engine_->multi);
    idle_.clear();
}

result<std::shared_ptr<http_client>> http_client::create(http_client_options options) {
    static std::once_flag global_init;
    static CURLcode global_result = CURLE_OK;
    std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_result != CURLE_OK) return fail("failed to build backend HTTP client");
    std::shared_ptr<http_client> client(new http_client(std::move(options)));
    // The context callback would also reach a TLS proxy's context, which keeps curl's own roots.
    const bool tls_proxy = lower(client->https_proxy_.proxy).rfind("https:", 0) == 0 ||
                           lower(client->http_proxy_.proxy).rfind("https:", 0) == 0;
    client->shared_ = std::make_unique<shared>(tls_proxy ? std::string() : client->options_.ca_pem);
    if (!client->shared_->handle) return fail("failed to build backend HTTP client");
    // A first handle proves that curl can be configured the way the client needs.
    auto probe = client->acquire();
    if (!probe) return fail("failed to build backend HTTP client");
    client->release(std::move(probe));
    auto e = std::make_unique<engine>();
    e->multi = curl_multi_init();
    if (!e->multi) return fail("failed to build backend HTTP client");
    // Keeps idle connections between calls; curl's default shrinks with the handles in use.
    curl_multi_setopt(e->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(max_idle_handles));
    // Every new connection costs a TLS handshake on the I/O thread; a burst of calls waits
    // for a free connection instead of opening hundreds.
    curl_multi_setopt(e->multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(max_host_connections));
    engine* io = e.get();
    const http_client* self = client.get();
    client->engine_ = std::move(e);
    io->thread = std::thread([io, self] { io->run(*self); });
    return client;
}

std::unique_ptr<http_client::easy> http_client::acquire() const {
    {
        std::lock_guard lock(idle_lock_);
        if (!idle_.empty()) {
            auto handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    auto e = std::make_unique<easy>();
    CURL* h = e->handle;
    if (!h) return nullptr;
    // Only the built-in roots: no system file or folder besides them. Schannel has no root
    // folder at all and says so (not built in), which leaves nothing to clear.
    const CURLcode no_folder = curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    bool roots = curl_easy_setopt(h, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
                 (no_folder == CURLE_OK || no_folder == CURLE_NOT_BUILT_IN);
    if (roots && shared_->roots) {
        roots = curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, shared_->roots) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &use_root_store) == CURLE_OK;
    } else if (roots) {
        curl_blob ca{const_cast<char*>(options_.ca_pem.data()), options_.ca_pem.size(), CURL_BLOB_COPY};
        roots = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca) == CURLE_OK;
    }
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    const long tls_options = tls_options_for(version && version->ssl_version ? version->ssl_version : "");
    bool ok = roots && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SHARE, shared_->handle) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_ERRORBUFFER, e->error) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(backend_user_agent).c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip,deflate,br") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, tls_options) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
    if (!ok) return nullptr;
    return e;
}

void http_client::release(std::unique_ptr<easy> handle) const {
    std::lock_guard lock(idle_lock_);
    if (idle_.size() < max_idle_handles) idle_.push_back(std::move(handle));
}

void http_client::start(http_request request, http_done done) const {
    auto t = std::make_unique<transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    t->handle = acquire();
    if (!t->handle) return t->done(fail(describe_curl_error(CURLE_FAILED_INIT, nullptr)));
    CURL* h = t->handle->handle;
    t->handle->error[0] = '\0';
    t->state.request = &t->request;
    for (const auto& [name, value] : t->request.headers) {
        // "name;" is curl's spelling of a header with an empty value ("name:" would remove it).
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        if (!t->headers.append(line)) return t->done(fail(describe_curl_error(CURLE_OUT_OF_MEMORY, nullptr)));
    }
    // The whole body goes at once; no 100-continue round trip.
    if (!t->headers.append("Expect:")) return t->done(fail(describe_curl_error(CURLE_OUT_OF_MEMORY, nullptr)));

    const proxy_choice& proxy = t->request.url.rfind("https:", 0) == 0 ? https_proxy_ : http_proxy_;
    curl_easy_setopt(h, CURLOPT_URL, t->request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.empty() ? nullptr : proxy.no_proxy.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers.list);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t->state);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t->state);
    // curl sends a request again, on a new connection, when a reused connection closes
    // before any answer. A POST may already have reached the service then (an order, a
    // sign-in), so it always gets a connection of its own and fails instead; a GET keeps the
    // one retry.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, t->request.method == "POST" ? 1L : 0L);
    if (t->request.method == "POST") {
        if (!t->request.body) t->request.body.emplace();
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->request.body->data());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    {
        std::lock_guard guard(engine_->lock);
        engine_->incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(engine_->multi);
}

void http_client::finish(std::unique_ptr<transfer> t, int result_code) const {
    auto code = static_cast<CURLcode>(result_code);
    CURL* h = t->handle->handle;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    std::string error_text = code == CURLE_OK ? std::string{} : describe_curl_error(code, t->handle->error);
    // The handle goes back without references to this transfer's data.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_PRIVATE, nullptr);
    release(std::move(t->handle));

    if (!t->state.head_complete || status == 0)
        return t->done(fail(error_text.empty() ? "no response received" : error_text));
    t->state.response.status = status;
    if (code != CURLE_OK && !t->state.response.body_too_large) t->state.response.body_error = error_text;
    t->done(std::move(t->state.response));
}

}  // namespace korvel
