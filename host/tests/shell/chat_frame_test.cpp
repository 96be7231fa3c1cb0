/*
 * Checks which addresses the chat frame's server answers and which font files it reads out of a
 * stylesheet. Table rows pair an input with the expected result, and the bodies served are
 * compared byte for byte with the fixture files on disk, so the embedded assets and the source
 * tree must agree. The second test runs the stylesheet scan alone on short strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/chat_frame.h"

namespace korvel::shell {
namespace {

// Binary mode keeps font bytes unchanged for the comparison. A file that cannot be opened gives an
// empty string.
std::string fixture_file(const std::string& key) {
    std::ifstream in(std::filesystem::path(KORVEL_SOURCE_DIR) / "host/tests/shell/fixture" / key, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture holds the frame's files, its stylesheet naming two fonts (and one data: face),
// a third font only the page uses, and the page's own documents and scripts.
TEST(ChatFrame, ServesOnlyTheFrameFilesAndTheFacesItsStylesheetNames) {
    // A null key means the address must be refused. Query and fragment play no part in the lookup:
    // chat-frame.js?v=1#x is served under the key chat-frame.js.
    const std::pair<const char*, const char*> rows[] = {
        {"korvel://chat/chat-frame.html", "chat-frame.html"},
        {"korvel://chat/chat-frame.js?v=1#x", "chat-frame.js"},
        {"korvel://chat/chat-frame-fonts.css", "chat-frame-fonts.css"},
        {"korvel://chat/assets/face-500.woff2", "assets/face-500.woff2"},
        {"korvel://chat/assets/face-slice.woff2?x#y", "assets/face-slice.woff2"},
        // A font of the page that the frame's stylesheet does not name.
        {"korvel://chat/assets/page-only.woff2", nullptr},
        {"korvel://chat/assets/face-500.woff", nullptr},
        {"korvel://chat/assets/../assets/face-500.woff2", nullptr},
        {"korvel://chat/face-500.woff2", nullptr},
        {"korvel://chat/index.html", nullptr},
        {"korvel://chat/app.js", nullptr},
        {"korvel://chat/style.css", nullptr},
        {"korvel://chat/assets/index.js", nullptr},
        {"korvel://chat/", nullptr},
        {"korvel://chat", nullptr},
        {"korvel://chatx/chat-frame.html", nullptr},
        {"korvel://app/chat-frame.html", nullptr},
        {"korvel://app/assets/face-500.woff2", nullptr},
        {"korvel://chat/../chat-frame.html", nullptr},
        {"http://chat/chat-frame.html", nullptr},
    };
    for (const auto& [uri, key] : rows) {
        auto served = serve_chat_frame(embedded_assets(), uri);
        if (key) {
            // ASSERT leaves the test here on failure, so the lines below never dereference a
            // failed result.
            ASSERT_TRUE(served.ok()) << uri << ": " << served.error_text();
            EXPECT_EQ(served->key, key) << uri;
            EXPECT_EQ(served->body, fixture_file(key)) << uri;
        } else {
            EXPECT_FALSE(served.ok()) << uri;
        }
    }
    // Both addresses passed the ASSERT in the loop, so they are dereferenced without another
    // check.
    EXPECT_EQ(serve_chat_frame(embedded_assets(), "korvel://chat/chat-frame-fonts.css")->content_type, "text/css");
    EXPECT_EQ(serve_chat_frame(embedded_assets(), "korvel://chat/assets/face-500.woff2")->content_type, "font/woff2");
    // The bare origin counts as a chat frame address although the table refuses to serve it. The
    // host must match whole, so chatx does not.
    EXPECT_TRUE(is_chat_frame_url("korvel://chat"));
    EXPECT_TRUE(is_chat_frame_url("korvel://chat/x"));
    EXPECT_FALSE(is_chat_frame_url("korvel://chatx/x"));
    EXPECT_FALSE(is_chat_frame_url("korvel://app/chat-frame.html"));
}

TEST(ChatFrame, FontFilesAreTheStylesheetsPlainRelativeUrls) {
    // The lists are compared in order, and a file named twice appears once. An unclosed
    // parenthesis yields nothing.
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"src:url(assets/a.woff2) format(\"woff2\")", {"assets/a.woff2"}},
        {"src:url(\"assets/a.woff2\")format(\"woff2\");src:url('assets/b.woff2')",
         {"assets/a.woff2", "assets/b.woff2"}},
        {"src:url(assets/a.woff2)}x{src:url(assets/a.woff2)}", {"assets/a.woff2"}},
        {"src:url(data:font/woff2;base64,AAAA)", {}},
        {"src:url(https://fonts.example/a.woff2),url(/assets/a.woff2),url(../a.woff2),url(\"\")", {}},
        {"src:url(assets/a.woff2", {}},
        {"", {}},
    };
    for (const auto& [sheet, files] : rows) EXPECT_EQ(chat_frame_font_files(sheet), files) << sheet;
}

}  // namespace
}  // namespace korvel::shell
