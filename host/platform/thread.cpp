#include "platform/thread.h"

#include <pthread.h>

namespace korvel::platform {

result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& task) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return fail("thread attributes");
    pthread_t thread;
    int created = pthread_attr_setstacksize(&attr, stack_bytes);
    if (created == 0)
        created = pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
                (*static_cast<const std::function<void()>*>(arg))();
                return nullptr;
            },
            const_cast<std::function<void()>*>(&task));
    pthread_attr_destroy(&attr);
    if (created != 0) return fail("thread creation");
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace korvel::platform
