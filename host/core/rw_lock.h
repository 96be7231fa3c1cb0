#pragma once
// A reader-writer lock usable with std::unique_lock and std::shared_lock.
// On Windows it is the system's slim reader/writer lock (SRWLOCK): MinGW-w64's
// std::shared_mutex is winpthreads' pthread_rwlock, which has let a reader in
// beside a writer and deadlocked (docs/windows.md). Neither mode is recursive.
#include <mutex>         // std::unique_lock, for users
#include <shared_mutex>  // std::shared_lock, for users

namespace korvel {

class rw_lock {
public:
    rw_lock() = default;
    rw_lock(const rw_lock&) = delete;
    rw_lock& operator=(const rw_lock&) = delete;

#if defined(_WIN32)
    // Defined in host/platform/rw_lock_win32.cpp, which keeps the Windows header there.
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    void* state_ = nullptr;  // the SRWLOCK; all zero is its initial value (SRWLOCK_INIT)
#else
    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
    void lock_shared() { lock_.lock_shared(); }
    void unlock_shared() { lock_.unlock_shared(); }

private:
    std::shared_mutex lock_;
#endif
};

}  // namespace korvel
