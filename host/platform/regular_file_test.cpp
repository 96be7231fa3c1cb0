#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvel-regular-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::ofstream(root / "file.txt") << "abcdef";
        std::ofstream(root / "other.txt") << "secret";
        fs::create_symlink(root / "other.txt", root / "link.txt");
        fs::create_directory(root / "folder");
        ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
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
        const char* name;
        std::size_t max;
        small_file::outcome kind;
        const char* content_or_reason;
    };
    using o = small_file::outcome;
    const row rows[] = {
        {"file.txt", 6, o::read, "abcdef"},
        {"file.txt", 5, o::refused, "larger than 5 bytes"},
        {"missing.txt", 6, o::missing, ""},
        {"link.txt", 64, o::refused, "Too many levels of symbolic links"},
        {"fifo", 64, o::refused, "not a regular file"},
        {"folder", 64, o::refused, "not a regular file"},
    };
    for (const auto& r : rows) {
        auto got = read_soon(root / r.name, r.max);
        EXPECT_EQ(got.kind, r.kind) << r.name;
        EXPECT_EQ(got.kind == o::read ? got.content : got.reason, r.content_or_reason) << r.name;
    }
    EXPECT_EQ(read_soon("/dev/zero", 64).reason, "not a regular file");
}

TEST_F(RegularFile, IdentityAndLimitComeFromTheOpenFile) {
    auto picked = resolve_file(root / "link.txt");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->path, root / "other.txt") << "a picked link names its target";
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

    // The same name, another file: the identity tells them apart.
    fs::rename(root / "other.txt", root / "other.old");  // kept, so its inode is not reused
    std::ofstream(root / "other.txt") << "swapped";
    auto swapped = read_only_file::open(root / "other.txt");
    ASSERT_TRUE(swapped.ok());
    EXPECT_NE(swapped->identity(), picked->identity);

    bool missing = false;
    EXPECT_FALSE(read_only_file::open(root / "nothing", &missing).ok());
    EXPECT_TRUE(missing);
    auto folder = read_only_file::open(root / "folder");
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(folder->directory());
    EXPECT_FALSE(folder->regular());
}

}  // namespace
}  // namespace korvel::platform
