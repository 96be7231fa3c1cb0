#pragma once
// Routes the private world's messages: host commands to the dispatcher, the file dialog
// and the opener to the shell. Anything not from the app's own top document is dropped.
#include <memory>
#include <string>

#include "commands/chosen_files.h"
#include "commands/dispatcher.h"
#include "shell/shell.h"

namespace korvel::shell {

inline constexpr std::string_view dialog_open_command = "plugin:dialog|open";

class bridge_router {
public:
    bridge_router(shell_backend& backend, chosen_files& chosen, std::string origin, std::string secret,
                  trace_sink trace);

    // Set by the start-up hook before the event loop runs.
    void set_dispatcher(std::unique_ptr<dispatcher> commands);

    // Main thread only.
    void on_message(const std::string& message, const std::string& page_uri);

private:
    void reply(const std::string& id, const std::string& command, const result<nlohmann::json>& answer);
    void note(const std::string& line) const;

    shell_backend& backend_;
    chosen_files& chosen_;
    std::string origin_;
    std::string secret_;
    trace_sink trace_;
    std::unique_ptr<dispatcher> commands_;
};

}  // namespace korvel::shell
