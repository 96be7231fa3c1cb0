#pragma once
// A fixed set of worker threads, one per processor core by default; every submitted
// task runs on one of them. The queue lock is held only to push and pop tasks.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

class worker_pool {
public:
    explicit worker_pool(std::size_t workers = default_worker_count());
    // Runs the tasks already queued, then joins the workers.
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    void submit(std::function<void()> task);
    std::size_t size() const { return threads_.size(); }

    static std::size_t default_worker_count();

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::atomic<std::size_t> queued_{0};
    std::vector<std::thread> threads_;
};

}  // namespace korvel
