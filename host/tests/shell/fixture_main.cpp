// The shell with the fixture page embedded instead of the page build; prints shell events
// to standard output for the GUI tests. KORVEL_TEST_SETTINGS names another settings file
// (a local TLS server), KORVEL_TEST_QUERY is appended to the entry document's address.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "core/settings.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    static korvel::service_settings settings = korvel::build_settings();
    if (const char* file = std::getenv("KORVEL_TEST_SETTINGS")) {
        auto loaded = korvel::load_settings_file(file);
        if (!loaded) {
            std::cerr << loaded.error_text() << "\n";
            return 2;
        }
        settings = std::move(loaded).value();
    }
    korvel::shell::app_options options;
    options.args.assign(argv + 1, argv + argc);
    options.settings = &settings;
    options.startup_hook = korvel::shell::backend_startup_hook(settings);
    if (const char* query = std::getenv("KORVEL_TEST_QUERY")) options.entry_query = query;
    static std::mutex out;
    options.trace = [](std::string_view line) {
        std::lock_guard lock(out);
        std::cout << "shell: " << line << std::endl;
    };
    const int code = korvel::shell::run_app(options);
    std::fflush(nullptr);
    std::_Exit(code);
}
