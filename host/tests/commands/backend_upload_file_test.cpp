#include <fstream>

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
    const std::string file_part = "--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"passport.jpg\"\r\n\r\n" +
                                  std::string("ab\0\r\nz", 6) + "\r\n";
    EXPECT_EQ(body.rfind(file_part, 0), 0u) << body;
    EXPECT_NE(body.find("name=\"theid\"\r\n\r\n4\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"id\"\r\n\r\n77\r\n"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
    EXPECT_EQ(read_file(cookie_file()), "up=1");

    // Each upload has its own boundary.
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
    EXPECT_EQ(error_of(upload(one, json(17592186044416ull))), "Invalid upload size limit");
    EXPECT_TRUE(server.requests().empty());

    auto sent_empty = upload(empty, 0);
    ASSERT_TRUE(sent_empty.ok()) << sent_empty.error_text();
    EXPECT_NE(echoed(*sent_empty)["body"].get<std::string>().find("filename=\"empty.bin\"\r\n\r\n\r\n--"),
              std::string::npos);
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

TEST_F(UploadTest, TimeOutWhileWaitingForTheAnswer) {
    start_session(std::chrono::milliseconds(700));
    fs::path file = picked("a.txt", 1, "a");
    std::string stalled = error_of(upload(file, json(), "/upload?stall=3000"));
    EXPECT_EQ(stalled.rfind("Backend upload failed for " + server.url("/upload?stall=3000&rid=03593") + ": ", 0), 0u)
        << stalled;
    std::string slow = error_of(upload(file, json(), "/upload?slow=3000&text=0123456789"));
    EXPECT_EQ(slow.rfind("Failed to read upload response: ", 0), 0u) << slow;
}

}  // namespace
}  // namespace korvel::testing
