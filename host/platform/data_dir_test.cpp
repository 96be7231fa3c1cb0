#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace korvel::platform {
namespace {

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

}  // namespace
}  // namespace korvel::platform
