#include "core/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace korvel {
namespace {

// winpthreads' rwlock (MinGW-w64's std::shared_mutex) let a reader in beside a writer about once
// in several thousand freshly made locks taken by several threads at once, so Windows builds
// (run under wine here) sweep enough fresh locks that such a lock fails the run.
#if defined(_WIN32)
constexpr int rounds = 3000;
#else
constexpr int rounds = 200;
#endif

struct guarded {
    rw_lock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
};

// Keeps a thread inside its section for a moment, so overlaps have time to show.
void linger() {
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < 200) {
    }
}

TEST(RwLock, AWriterExcludesReadersAndWritersOnFreshLocksTakenAtOnce) {
    constexpr int readers = 5, writers = 2, per_round = 10, passes = 4;
    constexpr int threads = readers + writers;
    std::vector<std::unique_ptr<guarded[]>> locks;
    for (int r = 0; r < rounds; ++r) locks.push_back(std::make_unique<guarded[]>(per_round));
    std::atomic<int> arrived{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, writer = t < writers] {
            for (int r = 0; r < rounds; ++r) {
                // Every thread reaches the round's untouched locks together.
                arrived.fetch_add(1);
                while (arrived.load() < threads * (r + 1)) std::this_thread::yield();
                for (int pass = 0; pass < passes; ++pass) {
                    for (int i = 0; i < per_round; ++i) {
                        guarded& g = locks[r][i];
                        if (writer) {
                            std::unique_lock hold(g.lock);
                            if (g.writers.fetch_add(1) != 0 || g.readers.load() != 0) ++overlaps;
                            linger();
                            if (g.readers.load() != 0) ++overlaps;
                            g.writers.fetch_sub(1);
                        } else {
                            std::shared_lock hold(g.lock);
                            g.readers.fetch_add(1);
                            if (g.writers.load() != 0) ++overlaps;
                            linger();
                            if (g.writers.load() != 0) ++overlaps;
                            g.readers.fetch_sub(1);
                        }
                    }
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(overlaps.load(), 0);
}

// Shared mode is shared: a second reader gets in while the first still holds the lock.
TEST(RwLock, ReadersHoldItTogether) {
    rw_lock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> met{false};
    auto reader = [&] {
        std::shared_lock hold(lock);
        inside.fetch_add(1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inside.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        if (inside.load() == 2) met = true;
    };
    std::thread first(reader), second(reader);
    first.join();
    second.join();
    EXPECT_TRUE(met.load());
}

}  // namespace
}  // namespace korvel
