#pragma once
// Program start-up: single instance, window, bridge, the start-up hook, the event loop.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/chosen_files.h"
#include "commands/dispatcher.h"
#include "core/result.h"
#include "core/settings.h"
#include "shell/shell.h"

namespace korvel::shell {

struct app_options {
    std::vector<std::string> args;
    const service_settings* settings = nullptr;
    // Creates the backend session (in the data folder, already owner-only) and the command
    // dispatcher; runs after the window is created and before the event loop, so no page
    // call comes before the session exists.
    std::function<result<std::unique_ptr<dispatcher>>(std::shared_ptr<chosen_files>, const std::filesystem::path&)>
        startup_hook;
    // Page origin override (development server); empty serves the embedded assets.
    std::string dev_url;
    // Test builds only: appended to the entry document's address, and shell events.
    std::string entry_query;
    trace_sink trace;
    // Test builds' starts with `automation_flag` only: WebDriver sessions may drive the window.
    bool automation = false;
};

inline constexpr std::size_t context_stack_bytes = 8u * 1024u * 1024u;

// Builds the window's context from the settings and the embedded assets.
result<app_context> create_app_context(const service_settings& settings, const asset_table& assets,
                                       std::string_view icon_png, const std::string& dev_url);

// The product's start-up hook: backend session in the data folder, command dispatcher.
std::function<result<std::unique_ptr<dispatcher>>(std::shared_ptr<chosen_files>, const std::filesystem::path&)>
backend_startup_hook(const service_settings& settings);

// Runs the program; answers the process exit code.
int run_app(const app_options& options);

}  // namespace korvel::shell
