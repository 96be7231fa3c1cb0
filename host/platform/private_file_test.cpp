#include "platform/private_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/regular_file.h"
#include "platform/temp_folder.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include "platform/owner_only_win32.h"
#else
#include <sys/stat.h>
#endif

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override { root = make_temp_folder("korvel-private-"); }
    void TearDown() override { fs::remove_all(root); }

    // Whether `p` is owner-only, or `expected` where the file system keeps no access lists
    // (wine; OwnerOnlyAcl checks the list itself there).
    static bool owner_only(const fs::path& p, [[maybe_unused]] bool expected) {
#ifdef _WIN32
        if (running_under_wine()) return expected;
#endif
        auto only = is_owner_only(p);
        EXPECT_TRUE(only.ok()) << only.error_text();
        return only.ok() && *only;
    }
#ifndef _WIN32
    // The exact modes where the system has them.
    static unsigned mode(const fs::path& p) { struct stat info { };
        EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
        return info.st_mode & 07777;
    }
#endif
    // Makes `p` reachable by others: mode 0755, or on Windows the folder's inherited list.
    static void open_up(const fs::path& p) {
#ifndef _WIN32
        fs::permissions(p, fs::perms(0755));
#endif
        ASSERT_FALSE(owner_only(p, false)) << p;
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
    fs::create_directory(root / "a");
    open_up(root / "a");
    const fs::path dir = root / "a" / "b" / "c";
    ASSERT_TRUE(create_private_directories(dir).ok());
    for (const fs::path& p : {root / "a" / "b", dir}) {
        EXPECT_TRUE(owner_only(p, true)) << p;
#ifndef _WIN32
        EXPECT_EQ(mode(p), 0700u) << p;
#endif
    }
    // Existing folders are accepted and left as they are.
    EXPECT_FALSE(owner_only(root / "a", false));
    EXPECT_TRUE(create_private_directories(dir).ok());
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
#ifdef _WIN32
            // No mode bits: a folder others can reach is the one case.
            if (r.before != 0755) continue;
#else
            fs::permissions(dir, fs::perms(r.before));
#endif
        }
        ASSERT_TRUE(make_private_directory(dir).ok()) << r.name;
        EXPECT_TRUE(owner_only(dir, true)) << r.name;
#ifndef _WIN32
        EXPECT_EQ(mode(dir), r.after) << r.name;
#endif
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
#ifndef _WIN32
    fs::permissions(file, fs::perms(0644));
#endif
    ASSERT_FALSE(owner_only(file, false));
    ASSERT_TRUE(write_private_file(file, "a=1; b=2").ok());
    EXPECT_EQ(read(file), "a=1; b=2");
    EXPECT_TRUE(owner_only(file, true));
#ifndef _WIN32
    EXPECT_EQ(mode(file), 0600u);
#endif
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
    EXPECT_FALSE(is_owner_only(root / "absent").ok());
}

// A UTF-8 name reaches the file system unchanged (on Windows not through the ANSI code page).
TEST_F(PrivateFile, NamesAreUtf8Everywhere) {
    const std::string name = "\xe6\x98\xa5-cookies.txt";
    const fs::path file = root / path_from_utf8(name);
    ASSERT_TRUE(write_private_file(file, "a=1").ok());
    ASSERT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
    EXPECT_EQ(path_to_utf8(fs::directory_iterator(root)->path().filename()), name);
    EXPECT_EQ(read_small_file(file, 64).content, "a=1");
    EXPECT_TRUE(remove_file(file).ok());
}

}  // namespace
}  // namespace korvel::platform
