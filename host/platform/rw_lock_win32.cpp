// korvel::rw_lock on Windows: a slim reader/writer lock kept in the object's pointer-sized slot.
#include <windows.h>

#include "core/rw_lock.h"

namespace korvel {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));

SRWLOCK* srw(void*& state) { return reinterpret_cast<SRWLOCK*>(&state); }

}  // namespace

void rw_lock::lock() { AcquireSRWLockExclusive(srw(state_)); }
void rw_lock::unlock() { ReleaseSRWLockExclusive(srw(state_)); }
void rw_lock::lock_shared() { AcquireSRWLockShared(srw(state_)); }
void rw_lock::unlock_shared() { ReleaseSRWLockShared(srw(state_)); }

}  // namespace korvel
