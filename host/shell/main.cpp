// Korvel: the desktop program.
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "shell/app.h"
#include "shell/command_line.h"

namespace {

#ifdef KORVEL_AUTOMATION
// Fixed at compile time and given to both the parser and the help text, so the two work from the
// same answer.
constexpr bool automation_accepted = true;
#else
constexpr bool automation_accepted = false;
#endif

int answer(std::FILE* stream, const std::string& text, int code) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    korvel::shell::app_options options;
    options.args.assign(argv + 1, argv + argc);
    const auto parsed = korvel::shell::parse_command_line(options.args, automation_accepted);
    // Every action but run ends here, before settings are read or a window is made; a usage error
    // goes to stderr with exit code 2.
    switch (parsed.action) {
        case korvel::shell::start_action::help:
            return answer(stdout, korvel::shell::help_text(automation_accepted), 0);
        case korvel::shell::start_action::version:
            return answer(stdout, korvel::shell::version_text(KORVEL_VERSION), 0);
        case korvel::shell::start_action::usage_error:
            return answer(stderr, korvel::shell::usage_error_text(parsed.unknown), 2);
        case korvel::shell::start_action::run:
            break;
    }
    options.automation = parsed.automation;
    // The options hold a pointer and the hook below a reference to this one settings object, so it
    // must outlive run_app.
    options.settings = &korvel::build_settings();
    options.startup_hook = korvel::shell::backend_startup_hook(*options.settings);
#ifdef KORVEL_DEV_URL
    options.dev_url = KORVEL_DEV_URL;
#endif
    const int code = korvel::shell::run_app(options);
    // Nothing is saved at exit: the cookie file is current after every answer, so
    // commands still running on workers are simply dropped.
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers that workers could still depend on, and need
    // not flush stdio, hence the fflush before it.
    std::_Exit(code);
}
