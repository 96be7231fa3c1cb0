/*
 * Checks how an argument list becomes a start action and what the help and version texts contain.
 * Each row feeds the parser one list, together with whether automation is accepted, and compares
 * all three fields of the result.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

TEST(CommandLine, OptionsDecideTheStart) {
    struct row {
        std::vector<std::string> args;
        bool automation_accepted;
        start_action action;
        bool automation;
        // The offending option exactly as typed, with any =value; empty unless the action is
        // usage_error.
        std::string unknown;
    };
    // An unknown option beats help and version wherever it stands, and the first one is reported:
    // --version -x --bogus gives -x. Help beats version in either order.
    const row rows[] = {
        {{}, false, start_action::run, false, ""},
        // A second start hands its plain arguments over; they are not options.
        {{"https://example.com/x", "file.txt"}, false, start_action::run, false, ""},
        {{"--help"}, false, start_action::help, false, ""},
        {{"-h"}, false, start_action::help, false, ""},
        {{"--version"}, false, start_action::version, false, ""},
        {{"--version", "--help"}, false, start_action::help, false, ""},
        {{"--help", "--version"}, false, start_action::help, false, ""},
        {{"--automation"}, true, start_action::run, true, ""},
        // Builds without automation know no such option.
        {{"--automation"}, false, start_action::usage_error, false, "--automation"},
        {{"--help", "--automation"}, false, start_action::usage_error, false, "--automation"},
        {{"--verbose"}, true, start_action::usage_error, false, "--verbose"},
        {{"--help=1"}, false, start_action::usage_error, false, "--help=1"},
        {{"-"}, false, start_action::usage_error, false, "-"},
        {{"--version", "-x", "--bogus"}, false, start_action::usage_error, false, "-x"},
    };
    for (const row& r : rows) {
        // Adds the argument list to a failure message, which would otherwise not tell the row.
        SCOPED_TRACE(testing::PrintToString(r.args));
        const command_line parsed = parse_command_line(r.args, r.automation_accepted);
        EXPECT_EQ(parsed.action, r.action);
        EXPECT_EQ(parsed.automation, r.automation);
        EXPECT_EQ(parsed.unknown, r.unknown);
    }
}

TEST(CommandLine, HelpNamesTheOptionsTheFolderAndTheSwitches) {
    const std::string product = help_text(false);
    for (const char* part : {"--help", "--version", "one.zentiro.client", "zentiro-cookies.txt",
                             "KORVEL_HARDWARE_ACCELERATION=1", "JSC_useJIT=1", "KORVEL_ENGINE_ALLOCATOR=1"})
        EXPECT_NE(product.find(part), std::string::npos) << part;
    // The help text must agree with the parser, which rejects --automation when it is not
    // accepted.
    EXPECT_EQ(product.find("--automation"), std::string::npos);
    EXPECT_NE(help_text(true).find("--automation"), std::string::npos);
    // The text carries its own line end.
    EXPECT_EQ(version_text("1.0.0"), "korvel 1.0.0\n");
}

}  // namespace
}  // namespace korvel::shell
