#pragma once
// Threads with a stack size of the caller's choosing (the standard thread has no such knob).
#include <cstddef>
#include <functional>

#include "core/result.h"

namespace korvel::platform {

// Runs `task` on a new thread with a stack of `stack_bytes` and waits for it.
result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& task);

}  // namespace korvel::platform
