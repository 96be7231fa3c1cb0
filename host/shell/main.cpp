// Korvel: the desktop program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    korvel::shell::app_options options;
    options.args.assign(argv + 1, argv + argc);
    options.automation =
        std::find(options.args.begin(), options.args.end(), korvel::shell::automation_flag) != options.args.end();
    options.settings = &korvel::build_settings();
    options.startup_hook = korvel::shell::backend_startup_hook(*options.settings);
#ifdef KORVEL_DEV_URL
    options.dev_url = KORVEL_DEV_URL;
#endif
    const int code = korvel::shell::run_app(options);
    // Nothing is saved at exit: the cookie file is current after every answer, so
    // commands still running on workers are simply dropped.
    std::fflush(nullptr);
    std::_Exit(code);
}
