#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <vector>

#include "platform/temp_folder.h"

#ifdef _WIN32
#include "platform/owner_only_win32.h"
#endif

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

TEST_F(RegularFile, VersionIsTheLengthAndLastWriteOfTheFile) {
    auto picked = resolve_file(root / "file.txt");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->version.size, 6u);
    auto file = read_only_file::open(root / "file.txt");
    ASSERT_TRUE(file.ok()) << file.error_text();
    EXPECT_EQ(file->version(), picked->version);

    // Rewritten in place: the same file, another version.
    std::ofstream(root / "file.txt", std::ios::in | std::ios::out) << "ABC";
    fs::last_write_time(root / "file.txt", fs::last_write_time(root / "file.txt") + std::chrono::seconds(2));
    auto rewritten = read_only_file::open(root / "file.txt");
    ASSERT_TRUE(rewritten.ok());
    EXPECT_EQ(rewritten->identity(), picked->identity);
    EXPECT_EQ(rewritten->version().size, 6u);
    EXPECT_NE(rewritten->version(), picked->version);
}

#ifdef _WIN32
TEST(VerbatimPrefix, KeptOnlyWherePlainPathsStopWorking) {
    const std::wstring at_limit = L"C:\\" + std::wstring(MAX_PATH - 3, L'a');  // MAX_PATH characters
    const std::wstring below = at_limit.substr(0, MAX_PATH - 1);
    const std::wstring share = L"\\\\server\\share\\" + std::wstring(MAX_PATH, L'b');
    const std::pair<std::wstring, std::wstring> rows[] = {
        {L"\\\\?\\C:\\x\\y.txt", L"C:\\x\\y.txt"},
        {L"\\\\?\\UNC\\server\\share\\y.txt", L"\\\\server\\share\\y.txt"},
        {L"\\\\?\\" + below, below},
        {L"\\\\?\\" + at_limit, L"\\\\?\\" + at_limit},
        {L"\\\\?\\UNC\\" + share.substr(2), L"\\\\?\\UNC\\" + share.substr(2)},
        {L"\\\\?\\Volume{0}\\x", L"\\\\?\\Volume{0}\\x"},  // no drive letter to go back to
    };
    for (const auto& [verbatim, expected] : rows)
        EXPECT_EQ(without_verbatim_prefix(verbatim).wstring(), expected) << without_verbatim_prefix(verbatim);
}

TEST_F(RegularFile, APathPastMaxPathIsPickedAndOpenedAgain) {
    if (running_under_wine()) GTEST_SKIP() << "wine names no final path longer than MAX_PATH";
    fs::path deep = L"\\\\?\\" + fs::absolute(root).wstring();
    std::vector<fs::path> made;
    for (wchar_t c : {L'a', L'b', L'c'}) {
        deep /= std::wstring(100, c);
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
        made.push_back(deep);
    }
    deep /= L"file.txt";
    HANDLE handle = CreateFileW(deep.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, "deep", 4, &written, nullptr));
    CloseHandle(handle);

    auto picked = resolve_file(deep);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->path.wstring().rfind(L"\\\\?\\", 0), 0u) << picked->path;
    auto file = read_only_file::open(picked->path);
    ASSERT_TRUE(file.ok()) << file.error_text();
    EXPECT_EQ(file->identity(), picked->identity);
    EXPECT_EQ(file->size(), 4u);

    DeleteFileW(deep.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
}
#endif

}  // namespace
}  // namespace korvel::platform
