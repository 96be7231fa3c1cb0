#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = make_temp_folder("korvel-regular-");
        std::ofstream(root / "file.txt") << "abcdef";
        std::ofstream(root / "other.txt") << "secret";
        fs::create_directory(root / "folder");
#ifdef _WIN32
        // The Windows counterpart of a FIFO: a named pipe that nobody connects to.
        pipe_name = L"\\\\.\\pipe\\korvel-regular-" + std::to_wstring(GetCurrentProcessId());
        pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
#else
        fs::create_symlink(root / "other.txt", root / "link.txt");
        ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        CloseHandle(pipe);
#endif
        fs::remove_all(root);
    }

    fs::path root;
#ifdef _WIN32
    std::wstring pipe_name;
    HANDLE pipe = INVALID_HANDLE_VALUE;
#endif
};

// Every case must answer at once: a FIFO without a writer would block a plain open forever.
small_file read_soon(const fs::path& path, std::size_t max) {
    auto pending = std::async(std::launch::async, [=] { return read_small_file(path, max); });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path << " blocked";
        std::_Exit(1);
    }
    return pending.get();
}

TEST_F(RegularFile, ReadsOnlyASmallRegularFileNeverFollowingOrWaiting) {
    struct row {
        fs::path path;
        std::size_t max;
        small_file::outcome kind;
        const char* content_or_reason;
    };
    using o = small_file::outcome;
    const row rows[] = {
        {root / "file.txt", 6, o::read, "abcdef"},         {root / "file.txt", 5, o::refused, "larger than 5 bytes"},
        {root / "missing.txt", 6, o::missing, ""},         {root / "folder", 64, o::refused, "not a regular file"},
#ifdef _WIN32
        {pipe_name, 64, o::refused, "not a regular file"}, {L"NUL", 64, o::refused, "not a regular file"},
#else
        {root / "link.txt", 64, o::refused, "Too many levels of symbolic links"},
        {root / "fifo", 64, o::refused, "not a regular file"},
        {"/dev/zero", 64, o::refused, "not a regular file"},
#endif
    };
    for (const auto& r : rows) {
        auto got = read_soon(r.path, r.max);
        EXPECT_EQ(got.kind, r.kind) << r.path;
        EXPECT_EQ(got.kind == o::read ? got.content : got.reason, r.content_or_reason) << r.path;
    }
}

TEST_F(RegularFile, IdentityAndLimitComeFromTheOpenFile) {
#ifdef _WIN32
    const fs::path picked_name = root / "other.txt";
#else
    const fs::path picked_name = root / "link.txt";  // a picked link names its target
#endif
    auto picked = resolve_file(picked_name);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->path, root / "other.txt");
    EXPECT_FALSE(resolve_file(root / "missing.txt").has_value());

    auto file = read_only_file::open(root / "other.txt");
    ASSERT_TRUE(file.ok()) << file.error_text();
    EXPECT_EQ(file->identity(), picked->identity);
    EXPECT_TRUE(file->regular());
    EXPECT_EQ(file->size(), 6u);
    std::string out = "head:";
    ASSERT_TRUE(file->read_into(out, 4).ok());
    EXPECT_EQ(out, "head:secr");
    ASSERT_TRUE(file->read_into(out, 100).ok());
    EXPECT_EQ(out, "head:secret");

    // The same name, another file: the identity tells them apart. The open file does not
    // stop the rename, on Windows either.
    fs::rename(root / "other.txt", root / "other.old");  // kept, so its inode is not reused
    std::ofstream(root / "other.txt") << "swapped";
    auto swapped = read_only_file::open(root / "other.txt");
    ASSERT_TRUE(swapped.ok());
    EXPECT_NE(swapped->identity(), picked->identity);

    bool missing = false;
    EXPECT_FALSE(read_only_file::open(root / "nothing", &missing).ok());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(read_only_file::open(root / "no-folder" / "nothing", &missing).ok());
    EXPECT_TRUE(missing);
    auto folder = read_only_file::open(root / "folder");
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(folder->directory());
    EXPECT_FALSE(folder->regular());
}

}  // namespace
}  // namespace korvel::platform
