#include "commands/worker_pool.h"

#include <chrono>

namespace korvel {

std::size_t worker_pool::default_worker_count() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

worker_pool::worker_pool(std::size_t workers) {
    if (workers == 0) workers = 1;
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

worker_pool::~worker_pool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void worker_pool::submit(std::function<void()> task) {
    // Notified under the lock: once a task has run, its owner may destroy the pool at once.
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
    queued_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
}

void worker_pool::run() {
    for (;;) {
        std::function<void()> task;
        // A call's next hop usually arrives within microseconds; waiting for it awake
        // spares the wake-up of a sleeping core.
        const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spin_until)
            std::this_thread::yield();
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            queued_.fetch_sub(1, std::memory_order_relaxed);
        }
        task();
    }
}

}  // namespace korvel
