#include "core/cookie_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "platform/private_file.h"
#include "platform/regular_file.h"
#include "platform/temp_folder.h"

#ifdef _WIN32
#include "platform/owner_only_win32.h"
#else
#include <sys/stat.h>
#endif

namespace korvel::cookies {
namespace {

namespace fs = std::filesystem;

const request_target origin{"https", "app.example.test", "/"};

request_target page(std::string path) { return request_target{"https", "app.example.test", std::move(path)}; }

class CookieFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = platform::make_temp_folder("korvel-cookie-");
        // Two missing folders below the temporary one: saves must create both.
        file = cookie_file_path(root / "data" / "one.zentiro.client");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Read the way the host reads it: on Windows a reader that blocks replacing the file
    // would make concurrent saves fail.
    std::optional<std::string> read() const {
        auto got = platform::read_small_file(file, max_cookie_file_bytes);
        if (got.kind != platform::small_file::outcome::read) return std::nullopt;
        return got.content;
    }
    // Wine's ReplaceFileW moves the old file aside before moving the new one in, so another
    // thread's save can leave a moment with no file at all (never a torn one); Windows swaps it.
    static bool replace_leaves_a_gap() {
#ifdef _WIN32
        return platform::running_under_wine();
#else
        return false;
#endif
    }
    // Wine keeps no access lists on files; platform's OwnerOnlyAcl checks the list there.
    static bool owner_only(const fs::path& p) {
#ifdef _WIN32
        if (platform::running_under_wine()) return true;
#endif
        auto only = platform::is_owner_only(p);
        return only.ok() && *only;
    }

    fs::path root;
    fs::path file;
};

TEST_F(CookieFile, LoadsNameValuePairsAsOriginSessionCookies) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> rows = {
        {std::nullopt, ""},
        {"", ""},
        {"a=1; b=2", "a=1; b=2"},
        {"a=1;;junk; b=2", "a=1; b=2"},
        {"  a=1 ;\r\n b = 2 \n", "a=1; b=2"},
        {"a=x=y; =nameless", "a=x=y"},
        {"a=1; b=\xff", ""},                       // not UTF-8: nothing at all
        {"a=1; b=\xe6\x98\xa5; c=3", "a=1; c=3"},  // UTF-8 the header cannot carry
    };
    for (const auto& [content, expected] : rows) {
        fs::remove(file);
        if (content) write(*content);
        cookie_session session(file, origin, platform::private_file_store());
        auto loaded = load_cookie_file(session);
        EXPECT_EQ(loaded.ok(), content != "a=1; b=\xff") << loaded.error_text();
        EXPECT_EQ(origin_cookie_header(session), expected) << content.value_or("<missing>");
        EXPECT_EQ(has_cookies(session), !expected.empty());
    }
}

TEST_F(CookieFile, OnlyASmallRegularFileIsReadAndTheNextSaveReplacesAnythingElse) {
    fs::create_directories(file.parent_path());
    const fs::path elsewhere = root / "elsewhere.txt";
    std::ofstream(elsewhere) << "stolen=1";
    struct row {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const row rows[] = {
#ifndef _WIN32
        {"symlink", [&] { fs::create_symlink(elsewhere, file); }, "Too many levels of symbolic links"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
#endif
        {"folder", [&] { fs::create_directory(file); }, "not a regular file"},
        {"oversized", [&] { write("a=1; b=" + std::string(max_cookie_file_bytes, 'x')); }, "larger than 1048576 bytes"},
    };
    for (const auto& r : rows) {
        fs::remove_all(file);
        r.make();
        cookie_session session(file, origin, platform::private_file_store());
        // Run aside: a FIFO opened for reading the ordinary way never returns.
        auto loading = std::async(std::launch::async, [&] { return load_cookie_file(session); });
        ASSERT_EQ(loading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << r.what << " blocks";
        auto loaded = loading.get();
        ASSERT_FALSE(loaded.ok()) << r.what;
        EXPECT_EQ(loaded.error_text(), "cookie file " + file.string() + " ignored: " + r.reason) << r.what;
        EXPECT_FALSE(has_cookies(session)) << r.what;

        session.jar().store("fresh=1", origin);
        auto saved = save_cookie_file(session);
        if (std::string(r.what) == "folder") {  // a folder is not overwritten, and the save says so
            EXPECT_EQ(saved.error_text().rfind("cookie file " + file.string() + " not saved: ", 0), 0u)
                << saved.error_text();
            continue;
        }
        EXPECT_TRUE(saved.ok()) << r.what << ": " << saved.error_text();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << r.what;
        EXPECT_EQ(read(), "fresh=1") << r.what;
    }
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "stolen=1") << "the link's target is untouched";

    // Exactly the cap is still read.
    fs::remove_all(file);
    write("a=" + std::string(max_cookie_file_bytes - 2, 'x'));
    cookie_session session(file, origin, platform::private_file_store());
    ASSERT_TRUE(load_cookie_file(session).ok());
    EXPECT_TRUE(has_cookies(session));
}

TEST_F(CookieFile, LoadedCookiesAreHostOnlyRootSessionCookies) {
    write("a=1");
    cookie_session session(file, origin, platform::private_file_store());
    ASSERT_TRUE(load_cookie_file(session).ok());
    auto all = session.jar().all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].host_only);
    EXPECT_EQ(all[0].domain, "app.example.test");
    EXPECT_EQ(all[0].path, "/");
    EXPECT_FALSE(all[0].expiry.has_value());
    EXPECT_FALSE(all[0].secure);
    EXPECT_FALSE(all[0].http_only);
    // Requests to the service carry it; the service can replace it.
    store_response_cookies(session.jar(), {"a=2; Path=/"}, page("/login"));
    EXPECT_EQ(session.jar().cookie_header(page("/zh/")), "a=2");
}

TEST_F(CookieFile, StoresEveryCookieOfTheResponseHeaders) {
    struct row {
        const char* name;
        std::vector<std::string> values;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"folded header", {"x=1; Path=/, y=2; Expires=Thu, 01 Jan 2099 00:00:00 GMT; Path=/"}, "x=1; y=2"},
        {"folded with tabs", {"x=1,\t y=2"}, "x=1; y=2"},
        {"Expires comma does not split", {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, ""},
        {"comma in a value without a following name=", {"a=1,2, b"}, "a=1,2, b"},
        {"empty pieces", {"", " , a=1"}, "a=1"},
        {"non-ASCII value skipped", {"a=\xc3\xa9", "b=2"}, "b=2"},
        {"control byte skipped", {"a=1\x01", "b=2\r"}, ""},
        {"tab allowed", {"a=1;\tPath=/"}, "a=1"},
        {"foreign Domain refused", {"a=1; Domain=other.test"}, ""},
        {"later value removes an earlier cookie", {"a=1", "a=; Max-Age=0"}, ""},
    };
    for (const auto& r : rows) {
        cookie_jar jar;
        store_response_cookies(jar, r.values, page("/index.html"));
        EXPECT_EQ(origin_cookie_header(jar, origin), r.expected) << r.name;
    }
}

// The URL entry points compare hosts as the URL parser serialises them.
TEST_F(CookieFile, UrlEntryPointsUseTheSerialisedUrl) {
    auto origin_url = url::url::parse("https://App.Example.TEST:8443");
    auto response_url = url::url::parse("https://app.example.test:8443/zh/page?x=1");
    auto other_page = url::url::parse("https://APP.example.test/zh/other");
    ASSERT_TRUE(origin_url.ok() && response_url.ok() && other_page.ok());
    cookie_session session(file, origin_root(*origin_url), platform::private_file_store());
    EXPECT_EQ(session.origin().host, "app.example.test");
    EXPECT_EQ(session.origin().path, "/");
    store_response_cookies(session.jar(), {"deep=1", "root=1; Path=/"}, *response_url);
    EXPECT_EQ(origin_cookie_header(session), "root=1");
    EXPECT_EQ(session.jar().cookie_header(*other_page), "deep=1; root=1");
}

TEST_F(CookieFile, DeeperPathCookieIsSentButNotWrittenOrCounted) {
    cookie_session session(file, origin, platform::private_file_store());
    store_response_cookies(session.jar(), {"lang=zh; Path=/zh"}, page("/zh/"));
    EXPECT_EQ(session.jar().cookie_header(page("/zh/exchange")), "lang=zh");
    EXPECT_FALSE(has_cookies(session));
    EXPECT_TRUE(save_cookie_file(session).ok());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CookieFile, SaveWritesOneOwnerOnlyLineOrNoFile) {
    cookie_session session(file, origin, platform::private_file_store());
    store_response_cookies(session.jar(), {"a=1; Path=/; HttpOnly", "b=2; Max-Age=600", "c=3; Domain=other.test"},
                           page("/"));
    EXPECT_TRUE(save_cookie_file(session).ok());
    EXPECT_EQ(read(), "a=1; b=2");

    for (const fs::path& p : {file, file.parent_path(), file.parent_path().parent_path()})
        EXPECT_TRUE(owner_only(p)) << p;
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.parent_path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
    // Only the target is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // The saved text loads back into the same header.
    cookie_session restarted(file, origin, platform::private_file_store());
    ASSERT_TRUE(load_cookie_file(restarted).ok());
    EXPECT_EQ(origin_cookie_header(restarted), "a=1; b=2");

    store_response_cookies(session.jar(), {"a=; Max-Age=0", "b=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, page("/"));
    EXPECT_TRUE(save_cookie_file(session).ok());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(save_cookie_file(session).ok());  // deleting a missing file is no error
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CookieFile, ClearForgetsEveryCookieAndDeletesTheFile) {
    cookie_session session(file, origin, platform::private_file_store());
    store_response_cookies(session.jar(),
                           {"a=1", "sid=2; Path=/; Secure", "a=parent; Domain=example.test; Path=/",
                            "keep=1; Domain=example.test", "lang=zh; Path=/zh", "own=1; Domain=app.example.test"},
                           page("/"));
    EXPECT_TRUE(save_cookie_file(session).ok());
    ASSERT_TRUE(fs::exists(file));

    EXPECT_TRUE(clear_backend_session(session).ok());
    // Cookies of the parent domain and of deeper paths go too: none is sent again anywhere.
    EXPECT_FALSE(has_cookies(session));
    for (const char* path : {"/", "/zh/", "/account/orders"})
        EXPECT_EQ(session.jar().cookie_header(page(path)), "") << path;
    EXPECT_TRUE(session.jar().all().empty());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CookieFile, ClearWithAnEmptyJarLeavesNoFile) {
    write("stale=1");
    cookie_session session(file, origin, platform::private_file_store());
    EXPECT_TRUE(clear_backend_session(session).ok());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(has_cookies(session));
    EXPECT_TRUE(clear_backend_session(session).ok());
    EXPECT_FALSE(fs::exists(file));
}

// Each thread stores its own cookie and saves. A save must never leave a torn
// or mixed file, and once a thread's save returns the file holds its cookie
// (a later save never writes an older jar).
TEST_F(CookieFile, ConcurrentSavesNeverTearOrGoBack) {
    cookie_session session(file, origin, platform::private_file_store());
    constexpr int threads = 8, rounds = 25;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, stale{0};

    auto well_formed = [](const std::string& text) {
        std::set<std::string> names;
        std::string_view rest = text;
        while (true) {
            std::size_t end = rest.find("; ");
            std::string_view pair = rest.substr(0, end);
            std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) return false;
            std::string name(pair.substr(0, eq));
            if (pair.substr(eq + 1) != "v" + name.substr(1) || !names.insert(name).second) return false;
            if (end == std::string_view::npos) return true;
            rest.remove_prefix(end + 2);
        }
    };

    std::thread reader([&] {
        while (!done) {
            if (auto text = read(); text && !well_formed(*text)) ++torn;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                std::string id = std::to_string(t) + "_" + std::to_string(r);
                store_response_cookies(session.jar(), {"n" + id + "=v" + id}, page("/"));
                EXPECT_TRUE(save_cookie_file(session).ok());
                auto text = read();
                if (!text && replace_leaves_a_gap()) continue;
                if (!text || !well_formed(*text)) {
                    ++torn;
                } else if (("; " + *text + ";").find("; n" + id + "=") == std::string::npos) {
                    ++stale;
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(session.jar().all().size(), static_cast<std::size_t>(threads * rounds));
    EXPECT_EQ(read(), origin_cookie_header(session));
}

}  // namespace
}  // namespace korvel::cookies
