#pragma once
// The program's own options: answered on standard output before any window, display or
// engine exists (the manual page is made from the help text).
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

enum class start_action { run, help, version, usage_error };

struct command_line {
    start_action action = start_action::run;
    bool automation = false;  // only where the build accepts the flag
    std::string unknown;      // the refused option, for usage_error
};

inline constexpr std::string_view automation_flag = "--automation";

// Options start with "-"; other arguments (a second start's hand-over) are left to the program.
// `automation_accepted` is true only in end-to-end test builds.
command_line parse_command_line(const std::vector<std::string>& args, bool automation_accepted);

std::string help_text(bool automation_accepted);
std::string version_text(std::string_view version);
// Two lines for standard error; the program then exits with status 2.
std::string usage_error_text(std::string_view option);

}  // namespace korvel::shell
