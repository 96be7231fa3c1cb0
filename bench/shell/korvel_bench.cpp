// The product program with one probe: prints "first-call" when the page's first host call
// reaches the shell. Same page, same start-up, same commands.
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    korvel::shell::app_options options;
    options.args.assign(argv + 1, argv + argc);
    options.settings = &korvel::build_settings();
    options.startup_hook = korvel::shell::backend_startup_hook(*options.settings);
    // BENCH_TRACE=1 echoes the shell trace (assets served, bridge calls) on standard error.
    static const bool echo = std::getenv("BENCH_TRACE") != nullptr;
    options.trace = [](std::string_view line) {
        if (echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        static bool called = false;
        if (!called && line.rfind("bridge-call ", 0) == 0) {
            called = true;
            std::printf("first-call\n");
            std::fflush(stdout);
        }
    };
    const int code = korvel::shell::run_app(options);
    std::fflush(nullptr);
    std::_Exit(code);
}
