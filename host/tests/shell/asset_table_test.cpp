// The generated fixture table: perfect-hash lookup, decompression and the request path rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/asset_path.h"
#include "shell/asset_table.h"

namespace korvel::shell {
namespace {

// Binary mode and stream buffer iterators keep each byte, including white space and line ends, so
// the result can be compared with a decompressed body. A file that cannot be opened gives an empty
// string, which makes the comparison fail for an asset that has content.
std::string fixture_file(const std::string& key) {
    std::ifstream in(std::filesystem::path(KORVEL_SOURCE_DIR) / "host/tests/shell/fixture" / key, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetTable, EveryFileIsFoundUnderItsKeyAndDecompressesToItsBytes) {
    const auto& table = embedded_assets();
    // The list below names sixteen keys, one for each slot. A file added to the fixture or removed
    // from it needs both the number and the list changed.
    ASSERT_EQ(table.slot_count, 16u);
    for (const char* key :
         {"index.html", "app.js", "listen.js", "style.css", "frame.html", "frame.js", "probes.js", "frame_probe.js",
          "probe.desktop", "chat-frame.html", "chat-frame.js", "chat_probe.js", "chat-frame-fonts.css",
          "assets/face-500.woff2", "assets/face-slice.woff2", "assets/page-only.woff2"}) {
        const embedded_asset* asset = find_asset(table, key);
        // This has to be a fatal check, since the pointer is dereferenced in the next two steps.
        ASSERT_NE(asset, nullptr) << key;
        // Comparing the stored key shows that the lookup reached the right entry and not just some
        // occupied slot.
        EXPECT_EQ(asset->key, key);
        auto body = decompress_asset(*asset);
        ASSERT_TRUE(body.ok()) << key;
        EXPECT_EQ(body.value(), fixture_file(key)) << key;
    }
}

// A perfect hash is only free of collisions for the keys it was built from; another string can
// land on an occupied slot, so a hit needs the stored key to match. The rows are near misses: a
// leading or trailing slash, a shortened extension, other letter case, a missing extension and a
// wrong directory.
TEST(AssetTable, KeysThatAreNotStoredMiss) {
    const auto& table = embedded_assets();
    for (const char* key : {"", "/index.html", "index.htm", "Index.html", "app.js/", "assets/app.js", "frame"})
        EXPECT_EQ(find_asset(table, key), nullptr) << key;
}

TEST(AssetTable, EmptyTableFindsNothing) {
    const asset_table empty{nullptr, 0, nullptr, 0};
    EXPECT_EQ(find_asset(empty, "index.html"), nullptr);
    // Serving normally ends at index.html for unknown paths. With no entries even that last
    // candidate is missing, so the result must be an error and not an empty page.
    EXPECT_FALSE(serve_asset(empty, "/").ok());
}

TEST(AssetTable, CorruptStreamIsAnError) {
    static const unsigned char junk[] = {1, 2, 3, 4};
    // junk is an array, so sizeof gives its four bytes and not the size of a pointer.
    const embedded_asset asset{"x.js", junk, sizeof junk, 10};
    EXPECT_FALSE(decompress_asset(asset).ok());
}

TEST(AssetPath, CandidatesFollowTheLookupOrder) {
    struct row {
        const char* path;
        std::vector<std::string> keys;
    };
    // One leading and one trailing slash are removed and percent escapes decoded; the name is then
    // tried as it is, with .html, with /index.html, and last as the entry document. For
    // "/a%20b%2Fc" the name is "a b/c", as %20 is a space and %2F a slash. Incomplete or non-hex
    // escapes such as %4 and %zz stay as written. When the name is already index.html, it is not
    // repeated at the end.
    const row rows[] = {
        {"/", {"index.html"}},
        {"", {"index.html"}},
        {"/index.html", {"index.html", "index.html.html", "index.html/index.html"}},
        {"/app.js", {"app.js", "app.js.html", "app.js/index.html", "index.html"}},
        {"/about/", {"about", "about.html", "about/index.html", "index.html"}},
        // Only one trailing slash goes.
        {"/about//", {"about/", "about/.html", "about//index.html", "index.html"}},
        {"/a%20b%2Fc", {"a b/c", "a b/c.html", "a b/c/index.html", "index.html"}},
        {"/bad%zz%4", {"bad%zz%4", "bad%zz%4.html", "bad%zz%4/index.html", "index.html"}},
    };
    for (const auto& r : rows) EXPECT_EQ(asset_candidates(r.path), r.keys) << r.path;
}

TEST(AssetPath, ServingFallsBackToTheEntryDocument) {
    const auto& table = embedded_assets();
    struct row {
        const char* path;
        const char* key;
        const char* type;
    };
    // The first candidate with an entry wins: "/frame" misses "frame" and finds "frame.html",
    // while "/no/such/page" runs through to index.html. Parent directory steps gain nothing, as
    // that path is just another key that misses. Since %61 is the letter a, the encoded
    // chat-frame.js row shows that the exclusion applies to the decoded name.
    const row rows[] = {
        {"/", "index.html", "text/html"},
        {"/app.js", "app.js", "text/javascript"},
        {"/style.css", "style.css", "text/css"},
        {"/frame", "frame.html", "text/html"},
        {"/fr%61me.js", "frame.js", "text/javascript"},
        {"/no/such/page", "index.html", "text/html"},
        {"/../../etc/passwd", "index.html", "text/html"},
        // The chat frame's files belong to its own origin only.
        {"/chat-frame.html", "index.html", "text/html"},
        {"/chat-frame", "index.html", "text/html"},
        {"/chat-fr%61me.js", "index.html", "text/html"},
        // Its faces are the page's own files: they stay on the app's origin too.
        {"/chat-frame-fonts.css", "chat-frame-fonts.css", "text/css"},
        {"/assets/face-500.woff2", "assets/face-500.woff2", "font/woff2"},
    };
    for (const auto& r : rows) {
        auto served = serve_asset(table, r.path);
        ASSERT_TRUE(served.ok()) << r.path;
        EXPECT_EQ(served->key, r.key) << r.path;
        EXPECT_EQ(served->content_type, r.type) << r.path;
    }
    // The table above checks key and type only. This adds that the fallback body holds the
    // decompressed entry document.
    EXPECT_EQ(serve_asset(table, "/no/such/page")->body, fixture_file("index.html"));
}

TEST(AssetPath, ContentTypes) {
    // The type follows the extension after the last dot, whatever its letter case, as a.CSS shows.
    // The dot in dir.v1/file belongs to the directory, so that key gets the same general type as a
    // name without an extension.
    const std::pair<const char*, const char*> rows[] = {
        {"index.html", "text/html"},
        {"assets/index-7m.js", "text/javascript"},
        {"a.CSS", "text/css"},
        {"fonts/x.woff2", "font/woff2"},
        {"fonts/x.woff", "font/woff"},
        {"icon.svg", "image/svg+xml"},
        {"icon.png", "image/png"},
        {"data.json", "application/json"},
        {"noext", "application/octet-stream"},
        {"dir.v1/file", "application/octet-stream"},
    };
    for (const auto& [key, type] : rows) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace korvel::shell
