#include <gtest/gtest.h>

#include "shell/chat_frame.h"

namespace korvel::shell {
namespace {

TEST(ChatFrame, ServesOnlyTheFrameFilesUnderItsOrigin) {
    const std::pair<const char*, const char*> rows[] = {
        {"korvel://chat/chat-frame.html", "chat-frame.html"},
        {"korvel://chat/chat-frame.js?v=1#x", "chat-frame.js"},
        {"korvel://chat/index.html", nullptr},
        {"korvel://chat/assets/index.js", nullptr},
        {"korvel://chat/", nullptr},
        {"korvel://chat", nullptr},
        {"korvel://chatx/chat-frame.html", nullptr},
        {"korvel://app/chat-frame.html", nullptr},
        {"korvel://chat/../chat-frame.html", nullptr},
        {"http://chat/chat-frame.html", nullptr},
    };
    for (const auto& [uri, asset] : rows) {
        auto served = chat_frame_asset(uri);
        if (asset) {
            ASSERT_TRUE(served.has_value()) << uri;
            EXPECT_EQ(*served, asset) << uri;
        } else {
            EXPECT_FALSE(served.has_value()) << uri;
        }
    }
    EXPECT_TRUE(is_chat_frame_url("korvel://chat"));
    EXPECT_TRUE(is_chat_frame_url("korvel://chat/x"));
    EXPECT_FALSE(is_chat_frame_url("korvel://chatx/x"));
    EXPECT_FALSE(is_chat_frame_url("korvel://app/chat-frame.html"));
}

}  // namespace
}  // namespace korvel::shell
