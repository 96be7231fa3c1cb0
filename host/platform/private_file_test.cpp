#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvel-private-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    static unsigned mode(const fs::path& p) {
        struct stat info {};
        EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
        return info.st_mode & 07777;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
};

TEST_F(PrivateFile, CreatesMissingFoldersOwnerOnly) {
    const fs::path dir = root / "a" / "b" / "c";
    ASSERT_TRUE(create_private_directories(dir).ok());
    for (const fs::path& p : {root / "a", root / "a" / "b", dir}) EXPECT_EQ(mode(p), 0700u) << p;
    // Existing folders are accepted and left as they are.
    fs::permissions(root / "a", fs::perms(0755));
    EXPECT_TRUE(create_private_directories(dir).ok());
    EXPECT_EQ(mode(root / "a"), 0755u);
}

TEST_F(PrivateFile, DataFolderEndsOwnerOnlyWhateverItWas) {
    struct row {
        const char* name;
        int before;  // mode of an existing folder, or -1 when it is missing
        unsigned after;
    };
    const row rows[] = {
        {"missing", -1, 0700},      {"open", 0755, 0700},     {"group-writable", 0775, 0700},
        {"owner-only", 0700, 0700}, {"narrower", 0500, 0500},
    };
    for (const auto& r : rows) {
        const fs::path dir = root / "parent" / r.name;
        if (r.before >= 0) {
            fs::create_directories(dir);
            fs::permissions(dir, fs::perms(r.before));
        }
        ASSERT_TRUE(make_private_directory(dir).ok()) << r.name;
        EXPECT_EQ(mode(dir), r.after) << r.name;
    }
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(make_private_directory(root / "file").ok());
}

TEST_F(PrivateFile, RefusesAFileWhereAFolderBelongs) {
    std::ofstream(root / "plain") << "x";
    auto made = create_private_directories(root / "plain" / "sub");
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error_text().find("plain"), std::string::npos) << made.error_text();
}

TEST_F(PrivateFile, ReplacesTheFileWholeAndOwnerOnly) {
    const fs::path file = root / "f.txt";
    {
        std::ofstream out(file);
        out << "an older and much longer text";
    }
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(write_private_file(file, "a=1; b=2").ok());
    EXPECT_EQ(read(file), "a=1; b=2");
    EXPECT_EQ(mode(file), 0600u);
    ASSERT_TRUE(write_private_file(file, "").ok());
    EXPECT_EQ(read(file), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(PrivateFile, ReportsFailuresAndLeavesNothingBehind) {
    auto written = write_private_file(root / "missing" / "f.txt", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error_text().find("missing"), std::string::npos) << written.error_text();

    // Renaming over a folder fails after the temporary file exists: it must be removed.
    fs::create_directory(root / "taken");
    std::ofstream(root / "taken" / "x") << "x";
    ASSERT_FALSE(write_private_file(root / "taken", "x").ok());
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

    auto removed = remove_file(root / "absent");
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error_text().find("absent"), std::string::npos);
    std::ofstream(root / "present") << "x";
    EXPECT_TRUE(remove_file(root / "present").ok());
    EXPECT_FALSE(fs::exists(root / "present"));
}

}  // namespace
}  // namespace korvel::platform
