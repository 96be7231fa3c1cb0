/*
 * Drives the folder lookup through an injected reader, so the rows decide what the system seems to
 * answer. Only one of the two tests is compiled, depending on the platform. A row without an
 * expected path must fail with the fixed error text.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Absolute here means a drive or a network share; a path that merely starts with a backslash
// depends on the current drive and is refused.
TEST(DataDir, IsTheRoamingFolderJoinedWithTheIdentifier) {
    struct row {
        std::optional<std::wstring> roaming;
        std::wstring expected;  // empty for the error
    };
    const std::vector<row> rows = {
        {LR"(C:\Users\u\AppData\Roaming)", LR"(C:\Users\u\AppData\Roaming\one.zentiro.client)"},
        {LR"(\\server\profiles\u\Roaming)", LR"(\\server\profiles\u\Roaming\one.zentiro.client)"},
        {std::nullopt, L""},
        {L"", L""},
        {L"Roaming", L""},
        {LR"(\Users\u)", L""},  // no drive: relative to the current one
    };
    for (const auto& r : rows) {
        auto dir = app_data_dir(app_identifier, [&]() -> std::optional<fs::path> {
            if (!r.roaming) return std::nullopt;
            return fs::path(*r.roaming);
        });
        if (r.expected.empty()) {
            ASSERT_FALSE(dir.ok()) << dir->string();
            EXPECT_EQ(dir.error_text(), "failed to resolve app data directory");
        } else {
            ASSERT_TRUE(dir.ok()) << dir.error_text();
            EXPECT_EQ(dir->wstring(), r.expected);
        }
    }

    // The real folder: under the user's existing roaming folder.
    auto real = app_data_dir();
    ASSERT_TRUE(real.ok()) << real.error_text();
    EXPECT_EQ(real->filename(), "one.zentiro.client");
    // Only the parent has to exist, because the lookup names the application folder without
    // creating it.
    EXPECT_TRUE(fs::is_directory(real->parent_path())) << real->string();
}
#else
// A relative XDG value such as "relative/dir" is skipped in favour of HOME, and with both
// relative, as in "x" and "y", nothing is left and the lookup fails.
TEST(DataDir, FollowsXdgThenHome) {
    struct row {
        std::map<std::string, std::string> env;
        std::string expected;  // "" for the error
    };
    const std::vector<row> rows = {
        {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/one.zentiro.client"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/one.zentiro.client"},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/u"}}, "/home/u/.local/share/one.zentiro.client"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/one.zentiro.client"},
        {{{"HOME", ""}}, ""},
        {{{"XDG_DATA_HOME", "x"}, {"HOME", "y"}}, ""},
        {{}, ""},
    };
    for (const auto& r : rows) {
        // Answers null for a missing name, as getenv does. The returned pointer refers to the
        // string in the row's map, which outlives the call.
        auto dir = app_data_dir(app_identifier, [&](const char* name) -> const char* {
            auto it = r.env.find(name);
            return it == r.env.end() ? nullptr : it->second.c_str();
        });
        if (r.expected.empty()) {
            ASSERT_FALSE(dir.ok()) << dir->string();
            EXPECT_EQ(dir.error_text(), "failed to resolve app data directory");
        } else {
            ASSERT_TRUE(dir.ok()) << dir.error_text();
            EXPECT_EQ(dir->string(), r.expected);
        }
    }
}
#endif

}  // namespace
}  // namespace korvel::platform
