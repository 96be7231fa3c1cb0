// Figures for the host commands against a loopback HTTPS server: backend_request through
// the dispatcher versus a bare libcurl GET of the same URL, sequential and 32 concurrent,
// and fetch_remote_asset of a 1 MiB image. Prints figures; asserts nothing.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_dispatcher.h"
#include "commands/http_client.h"
#include "test_server.h"

using nlohmann::json;
using clock_type = std::chrono::steady_clock;

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A bare keep-alive GET client: one easy handle, the same roots, nothing else.
struct bare_client {
    CURL* h;
    explicit bare_client(const std::string& ca) : h(curl_easy_init()) {
        curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip,deflate,br");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    }
    ~bare_client() { curl_easy_cleanup(h); }
    void get(const std::string& url) {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(h) != CURLE_OK) std::fprintf(stderr, "bare GET failed\n");
    }
};

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Runs `total` calls with at most `in_flight` outstanding; returns the seconds taken.
double run_dispatcher(korvel::dispatcher& dispatch, const std::string& command, const json& args, int total,
                      int in_flight) {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, finished = 0, failures = 0;
    auto start = clock_type::now();
    std::unique_lock guard(lock);
    while (finished < total) {
        while (started < total && started - finished < in_flight) {
            ++started;
            guard.unlock();
            dispatch.invoke(command, args, [&](korvel::result<json> r) {
                std::lock_guard g(lock);
                if (!r) ++failures;
                ++finished;
                changed.notify_one();
            });
            guard.lock();
        }
        changed.wait(guard, [&] { return finished == total || (started < total && started - finished < in_flight); });
    }
    if (failures) std::fprintf(stderr, "%d %s calls failed\n", failures, command.c_str());
    return seconds_since(start);
}

// Bare clients live across rounds so that their connections stay open, like the dispatcher's.
double run_bare(std::vector<std::unique_ptr<bare_client>>& clients, const std::string& url, int total, int threads) {
    std::atomic<int> next{0};
    auto start = clock_type::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            bare_client& client = *clients[static_cast<std::size_t>(t)];
            while (next.fetch_add(1) < total) client.get(url);
        });
    for (auto& w : workers) w.join();
    return seconds_since(start);
}

// The HTTP client alone, called from this thread: what the dispatcher's pool hops add shows
// as the gap between this figure and the dispatcher's.
double run_client_alone(const korvel::http_client& client, const std::string& url, int total) {
    std::mutex lock;
    std::condition_variable changed;
    auto start = clock_type::now();
    for (int i = 0; i < total; ++i) {
        bool done = false;
        korvel::http_request request;
        request.url = url;
        client.start(std::move(request), [&](korvel::result<korvel::http_response> r) {
            if (!r) std::fprintf(stderr, "client GET failed\n");
            std::lock_guard g(lock);
            done = true;
            changed.notify_one();
        });
        std::unique_lock g(lock);
        changed.wait(g, [&] { return done; });
    }
    return seconds_since(start);
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    korvel::testing::test_server server;
    korvel::testing::temp_dir data;
    auto settings = server.settings();
    auto session = korvel::create_backend_session(settings, data.path());
    if (!session) {
        std::fprintf(stderr, "%s\n", session.error_text().c_str());
        return 1;
    }
    auto dispatch = korvel::make_command_dispatcher(*session, std::make_shared<korvel::chosen_files>());
    const std::string ca = korvel::trusted_roots_pem(settings.extra_ca_pem);
    std::vector<std::unique_ptr<bare_client>> ca_clients;
    for (int i = 0; i < 32; ++i) ca_clients.push_back(std::make_unique<bare_client>(ca));

    const std::string path = "/bench?nolog=1&text=hello";
    const std::string full_url = server.url(path + "&rid=03593");
    const json request_args = {{"request", {{"method", "GET"}, {"url", path}}}};
    const int sequential = 1000, concurrent_total = 4000, concurrent = 32;

    // Warm-up: connections, TLS sessions, page cache.
    run_dispatcher(*dispatch, "backend_request", request_args, 64, concurrent);
    run_bare(ca_clients, full_url, 64, 32);

    // Alternating rounds so that load from elsewhere on the machine hits both sides alike.
    constexpr int rounds = 5;
    double round_trip = run_dispatcher(*dispatch, "backend_session_state", json::object(), sequential, 1);
    double seq_dispatch = 0, seq_bare = 0, seq_client = 0, con_dispatch = 0, con_bare = 0;
    for (int r = 0; r < rounds; ++r) {
        seq_dispatch += run_dispatcher(*dispatch, "backend_request", request_args, sequential / rounds, 1);
        seq_bare += run_bare(ca_clients, full_url, sequential / rounds, 1);
        seq_client += run_client_alone((*session)->client(), full_url, sequential / rounds);
        con_dispatch +=
            run_dispatcher(*dispatch, "backend_request", request_args, concurrent_total / rounds, concurrent);
        con_bare += run_bare(ca_clients, full_url, concurrent_total / rounds, concurrent);
    }

    const std::string image = "/logo.png?nolog=1&bytes=1048576";
    const json asset_args = {{"url", image}};
    const int assets = 100;
    run_dispatcher(*dispatch, "fetch_remote_asset", asset_args, 5, 1);
    double asset_dispatch = 0, asset_bare = 0;
    for (int r = 0; r < rounds; ++r) {
        asset_dispatch += run_dispatcher(*dispatch, "fetch_remote_asset", asset_args, assets / rounds, 1);
        asset_bare += run_bare(ca_clients, server.url(image + "&rid=03593"), assets / rounds, 1);
    }

    std::printf("workers: %zu\n", static_cast<std::size_t>(std::thread::hardware_concurrency()));
    std::printf("sequential %d GETs:   dispatcher %.1f us/call, bare libcurl %.1f us/call, ratio %.3f (goal <= 1.15)\n",
                sequential, seq_dispatch / sequential * 1e6, seq_bare / sequential * 1e6, seq_dispatch / seq_bare);
    std::printf("HTTP client alone, no pool hops: %.1f us/call\n", seq_client / sequential * 1e6);
    std::printf("dispatcher round trip without network (backend_session_state): %.1f us/call\n",
                round_trip / sequential * 1e6);
    std::printf(
        "%d concurrent, %d GETs: dispatcher %.0f calls/s, bare libcurl %.0f calls/s, ratio %.3f (goal >= 0.9)\n",
        concurrent, concurrent_total, concurrent_total / con_dispatch, concurrent_total / con_bare,
        con_bare / con_dispatch);
    std::printf("fetch_remote_asset 1 MiB x %d: %.2f ms/call (bare GET %.2f ms), ratio %.3f\n", assets,
                asset_dispatch / assets * 1e3, asset_bare / assets * 1e3, asset_dispatch / asset_bare);
    dispatch.reset();
    return 0;
}
