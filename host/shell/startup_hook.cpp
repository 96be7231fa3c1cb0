/*
 * Builds the function that, when called, opens the backend session and wraps it in a command
 * dispatcher, or returns the session's error.
 */
#include "commands/backend_session.h"
#include "commands/command_dispatcher.h"
#include "shell/app.h"

namespace korvel::shell {

std::function<result<std::unique_ptr<dispatcher>>(std::shared_ptr<chosen_files>, const std::filesystem::path&)>
backend_startup_hook(const service_settings& settings) {
    // Captures the settings by reference, so they must outlive the returned function.
    return [&settings](std::shared_ptr<chosen_files> chosen,
                       const std::filesystem::path& data_dir) -> result<std::unique_ptr<dispatcher>> {
        auto session = create_backend_session(settings, data_dir);
        if (!session) return std::move(session).take_error();
        return make_command_dispatcher(std::move(session).value(), std::move(chosen));
    };
}

}  // namespace korvel::shell
