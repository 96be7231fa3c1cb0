#include "commands/backend_session.h"
#include "commands/command_dispatcher.h"
#include "platform/data_dir.h"
#include "shell/app.h"

namespace korvel::shell {

std::function<result<std::unique_ptr<dispatcher>>(std::shared_ptr<chosen_files>)> backend_startup_hook(
    const service_settings& settings) {
    return [&settings](std::shared_ptr<chosen_files> chosen) -> result<std::unique_ptr<dispatcher>> {
        auto dir = platform::app_data_dir();
        if (!dir) return std::move(dir).take_error();
        auto session = create_backend_session(settings, *dir);
        if (!session) return std::move(session).take_error();
        return make_command_dispatcher(std::move(session).value(), std::move(chosen));
    };
}

}  // namespace korvel::shell
