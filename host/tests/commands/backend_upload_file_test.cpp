#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "commands_fixture.h"

namespace korvel::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class UploadTest : public CommandsTest {
protected:
    // A file of `size` bytes (sparse past `content`), recorded as picked in the dialog.
    fs::path picked(const std::string& name, std::uintmax_t size, const std::string& content = {}) {
        fs::path file = files.path() / name;
        std::ofstream(file, std::ios::binary) << content;
        if (size != content.size()) fs::resize_file(file, size);
        chosen->record(file);
        return file;
    }

    result<json> upload(const fs::path& file, json limit = json(), std::string url = "/upload",
                        json fields = json::object()) {
        json req = {{"url", url}, {"filePath", file.string()}, {"fileField", "file"}, {"fields", fields}};
        if (!limit.is_null()) req["maxFileSizeMb"] = limit;
        return call("backend_upload_file", {{"request", req}});
    }

    temp_dir files;
};

std::string error_of(const result<json>& r) { return r ? "<answered " + r->dump() + ">" : r.error_text(); }

TEST_F(UploadTest, SendsTheFileAndFieldsAsOneMultipartPost) {
    fs::path file = picked("passport.jpg", 6, std::string("ab\0\r\nz", 6));
    auto answer = upload(file, 128, "/upload?cookie=up%3D1%3B%20Path%3D%2F&ctype=application/json",
                         {{"theid", "4"}, {"id", "77"}});
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    EXPECT_EQ((*answer)["ok"], true);
    EXPECT_EQ((*answer)["contentType"], "application/json");
    json seen = echoed(*answer);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["headers"]["accept"], "application/json, text/html, */*");
    EXPECT_FALSE(seen["headers"].contains("x-requested-with"));
    EXPECT_FALSE(seen["headers"].contains("referer"));
    std::string type = seen["headers"]["content-type"];
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    std::string boundary = type.substr(prefix.size());
    std::string body = seen["body"];
    const std::string file_part =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"passport.jpg\"\r\n\r\n" +
        std::string("ab\0\r\nz", 6) + "\r\n";
    EXPECT_EQ(body.rfind(file_part, 0), 0u) << body;
    EXPECT_NE(body.find("name=\"theid\"\r\n\r\n4\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"id\"\r\n\r\n77\r\n"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
    EXPECT_EQ(read_file(cookie_file()), "up=1");

    // Each upload has its own boundary.
    chosen->record(file);
    auto again = upload(file);
    ASSERT_TRUE(again.ok());
    EXPECT_NE(echoed(*again)["headers"]["content-type"], type);
}

TEST_F(UploadTest, SizeLimitEdges) {
    fs::path exact = picked("exact.bin", 134217728);
    fs::path over = picked("over.bin", 134217729);
    fs::path empty = picked("empty.bin", 0);
    fs::path one = picked("one.bin", 1, "x");

    EXPECT_EQ(error_of(upload(over)), "Upload file exceeds 128 MB");
    EXPECT_EQ(error_of(upload(one, 0)), "Upload file exceeds 0 MB");
    chosen->record(one);
    EXPECT_EQ(error_of(upload(one, json(17592186044416ull))), "Invalid upload size limit");
    // The page cannot ask for more than the host's own limit.
    chosen->record(over);
    EXPECT_EQ(error_of(upload(over, 129)), "Upload file exceeds 128 MB");
    EXPECT_TRUE(server.requests().empty());

    auto sent_empty = upload(empty, 0);
    ASSERT_TRUE(sent_empty.ok()) << sent_empty.error_text();
    EXPECT_NE(echoed(*sent_empty)["body"].get<std::string>().find("filename=\"empty.bin\"\r\n\r\n\r\n--"),
              std::string::npos);
    chosen->record(one);
    auto largest_limit = upload(one, json(17592186044415ull));
    ASSERT_TRUE(largest_limit.ok()) << largest_limit.error_text();

    auto sent_exact = upload(exact, json(), "/upload?text=got");
    ASSERT_TRUE(sent_exact.ok()) << sent_exact.error_text();
    EXPECT_EQ((*sent_exact)["body"], "got");
    EXPECT_GT(server.requests().back()["bodyLength"].get<std::uint64_t>(), 134217728u);
}

TEST_F(UploadTest, RefusesBeforeTouchingTheFile) {
    fs::path missing = files.path() / "missing.png";
    chosen->record(missing);
    std::string not_readable = error_of(upload(missing, json(17592186044416ull)));
    EXPECT_EQ(not_readable.rfind("Upload file is not readable: ", 0), 0u) << not_readable;
    EXPECT_GT(not_readable.size(), std::string("Upload file is not readable: ").size());

    fs::path folder = files.path() / "folder";
    fs::create_directory(folder);
    chosen->record(folder);
    std::string unreadable = error_of(upload(folder));
    EXPECT_EQ(unreadable.rfind("Failed to read upload file: ", 0), 0u) << unreadable;

    fs::path elsewhere = picked("ok.txt", 2, "ok");
    EXPECT_EQ(error_of(upload(elsewhere, json(), "https://other.localhost/upload")),
              "Only " + server.origin() + " requests are allowed");
    fs::path not_chosen = files.path() / "secret.txt";
    std::ofstream(not_chosen) << "secret";
    EXPECT_EQ(error_of(upload(not_chosen)), "Upload file was not chosen in the file dialog");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, SendsOnlyTheFileThatWasPicked) {
    fs::path photo = picked("photo.jpg", 5, "photo");
    fs::path secret = files.path() / "secret.txt";
    std::ofstream(secret) << "secret";
    fs::path kept = files.path() / "kept.jpg";  // the picked file stays alive: its inode is not reused

    // Put aside and replaced by a link to another file, then (picked again) by another file
    // of the same name.
    fs::rename(photo, kept);
    fs::create_symlink(secret, photo);
    std::string through_link = error_of(upload(photo));
    EXPECT_EQ(through_link.rfind("Upload file is not readable: ", 0), 0u) << through_link;
    fs::remove(photo);
    fs::rename(kept, photo);
    chosen->record(photo);
    fs::rename(photo, kept);
    std::ofstream(photo) << "other";
    EXPECT_EQ(error_of(upload(photo)), "Upload file was not chosen in the file dialog");
    // Back in place and picked, it goes.
    fs::remove(photo);
    fs::rename(kept, photo);
    chosen->record(photo);
    auto sent = upload(photo);
    ASSERT_TRUE(sent.ok()) << sent.error_text();
    EXPECT_NE(echoed(*sent)["body"].get<std::string>().find("filename=\"photo.jpg\"\r\n\r\nphoto\r\n"),
              std::string::npos);

    // A picked link sends the file it named when picked, under the picked name.
    fs::path link = files.path() / "link.jpg";
    fs::create_symlink(secret, link);
    chosen->record(link);
    auto linked = upload(link);
    ASSERT_TRUE(linked.ok()) << linked.error_text();
    EXPECT_NE(echoed(*linked)["body"].get<std::string>().find("filename=\"link.jpg\"\r\n\r\nsecret\r\n"),
              std::string::npos);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UploadTest, APickIsGoodForOneUploadOfTheFileAsItWasPicked) {
    fs::path file = picked("id.txt", 3, "abc");
    ASSERT_TRUE(upload(file).ok());
    EXPECT_EQ(error_of(upload(file)), "Upload file was not chosen in the file dialog");

    // The same file, rewritten in place after the pick: longer, or as long with a later write,
    // or as long with the last write time set back, which any program may do; the change and
    // creation times cannot be set back. Deleted and written anew, the new file may get the
    // old inode; if it does not, it is refused as another file.
    using edit = void (*)(const fs::path&);
    struct row {
        const char* what;
        edit rewrite;
        bool replaced;
    };
    const row rows[] = {
        {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "d"; }, false},
        {"same length",
         [](const fs::path& f) {
             const auto written = fs::last_write_time(f);
             std::ofstream(f, std::ios::in | std::ios::out) << "xyz";
             fs::last_write_time(f, written + std::chrono::seconds(1));
         },
         false},
        {"same length, last write time set back",
         [](const fs::path& f) {
             const auto written = fs::last_write_time(f);
             std::ofstream(f, std::ios::in | std::ios::out) << "pqr";
             fs::last_write_time(f, written);
         },
         false},
        {"deleted and written anew, last write time set back",
         [](const fs::path& f) {
             const auto written = fs::last_write_time(f);
             fs::remove(f);
             std::ofstream(f) << "uvw";
             fs::last_write_time(f, written);
         },
         true},
    };
    const std::string changed = "Upload file changed since it was chosen";
    for (const row& r : rows) {
        chosen->record(file);
        // File systems stamp times at clock-tick granularity; a later tick shows the change.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r.rewrite(file);
        const std::string error = error_of(upload(file));
        if (r.replaced)
            EXPECT_TRUE(error == changed || error == "Upload file was not chosen in the file dialog")
                << r.what << ": " << error;
        else
            EXPECT_EQ(error, changed) << r.what;
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UploadTest, SpecialFilesAreNeitherWaitedOnNorReadPastTheLimit) {
    fs::path pipe = files.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    chosen->record(pipe);
    auto sending = std::async(std::launch::async, [&] { return upload(pipe); });
    const bool prompt = sending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked reader go
    EXPECT_TRUE(prompt) << "a FIFO without a writer is not waited on";
    EXPECT_EQ(error_of(sending.get()), "Failed to read upload file: not a regular file");

    chosen->record("/dev/null");
    EXPECT_EQ(error_of(upload("/dev/null")), "Failed to read upload file: not a regular file");

    // A file longer than it claims (sizes of /proc files read 0): at most the limit is read.
    chosen->record("/proc/self/status");
    EXPECT_EQ(error_of(upload("/proc/self/status", 0)), "Upload file exceeds 0 MB");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, ADroppedUploadIsNeverSentAgain) {
    fs::path file = picked("a.txt", 1, "a");
    ASSERT_TRUE(call("backend_request", {{"request", {{"method", "GET"}, {"url", "/warm"}}}}).ok());
    std::string dropped = error_of(upload(file, json(), "/upload?dropfirst=up"));
    EXPECT_EQ(dropped.rfind("Backend upload failed for " + server.url("/upload?dropfirst=up&rid=03593") + ": ", 0), 0u)
        << dropped;
    auto log = server.requests();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const json& r) { return r["method"] == "POST"; }), 1);
}

TEST_F(UploadTest, ARedirectAnswerIsReturnedUnchanged) {
    fs::path file = picked("a.txt", 1, "a");
    auto answer = upload(file, json(), "/upload?status=302&location=/elsewhere&text=moved");
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    EXPECT_EQ((*answer)["status"], 302);
    EXPECT_EQ((*answer)["ok"], false);
    EXPECT_EQ((*answer)["body"], "moved");
    EXPECT_EQ((*answer)["finalUrl"], server.url("/upload?status=302&location=%2Felsewhere&text=moved&rid=03593"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UploadTest, AnAnswerPastTheLimitIsCutOff) {
    fs::path file = picked("a.txt", 1, "a");
    EXPECT_EQ(error_of(upload(file, json(), "/upload?fill=50331648&enc=gzip&slow=60000")),
              "Upload response exceeds 16 MB");
}

TEST_F(UploadTest, TimeOutWhileWaitingForTheAnswer) {
    start_session(std::chrono::milliseconds(700));
    fs::path file = picked("a.txt", 1, "a");
    std::string stalled = error_of(upload(file, json(), "/upload?stall=3000"));
    EXPECT_EQ(stalled.rfind("Backend upload failed for " + server.url("/upload?stall=3000&rid=03593") + ": ", 0), 0u)
        << stalled;
    chosen->record(file);
    std::string slow = error_of(upload(file, json(), "/upload?slow=3000&text=0123456789"));
    EXPECT_EQ(slow.rfind("Failed to read upload response: ", 0), 0u) << slow;
}

}  // namespace
}  // namespace korvel::testing
