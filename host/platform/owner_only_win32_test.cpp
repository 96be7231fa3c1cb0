/*
 * Checks the owner-only access list twice: in memory, by inspecting its single entry and feeding
 * hand-built descriptors to the checker, and on disk, by creating folders and a file and asking
 * whether they are owner-only. The disk part needs a system that really stores access lists.
 */
#include "platform/owner_only_win32.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/private_file.h"
#include "platform/temp_folder.h"

namespace korvel::platform {
namespace {

namespace fs = std::filesystem;

// Builds a descriptor from `entries` (SID, inherit flags) for the checker.
struct built_descriptor {
    // Backing storage for the list. The descriptor keeps a pointer into it, so both must live
    // equally long.
    std::vector<BYTE> acl = std::vector<BYTE>(1024);
    SECURITY_DESCRIPTOR descriptor{};
};

TEST(OwnerOnlyAcl, OneProtectedEntryForTheUserAndNothingElsePasses) {
    std::vector<BYTE> user = current_user_sid();
    ASSERT_FALSE(user.empty());
    for (bool inherit : {false, true}) {
        owner_only_acl acl(inherit);
        ASSERT_TRUE(acl.ok());
        EXPECT_TRUE(grants_only(acl.descriptor(), acl.acl(), user.data())) << inherit;
        ASSERT_EQ(acl.acl()->AceCount, 1);
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl.acl(), 0, &ace));
        const BYTE flags = static_cast<ACE_HEADER*>(ace)->AceFlags;
        // With both flags set, files and subfolders made inside receive the entry; without
        // inheritance the flags must be exactly zero.
        EXPECT_EQ(flags, inherit ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0) << inherit;
        EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        EXPECT_EQ(acl.attributes()->lpSecurityDescriptor, acl.descriptor());
    }

    // What the checker refuses: another entry, an unprotected list, no list at all, another user.
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    // The well-known group that includes all users, used as the entry that must make the checker
    // say no.
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    struct row {
        const char* name;
        std::vector<PSID> entries;
        bool protect;
        bool with_list;
        bool passes;
    };
    const row rows[] = {
        {"user only, protected", {user.data()}, true, true, true},
        {"user and everyone", {user.data(), everyone}, true, true, false},
        {"not protected", {user.data()}, false, true, false},
        {"null list", {}, true, false, false},
        {"empty list", {}, true, true, false},
        {"everyone only", {everyone}, true, true, false},
    };
    for (const auto& r : rows) {
        built_descriptor d;
        auto* acl = reinterpret_cast<PACL>(d.acl.data());
        ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(d.acl.size()), ACL_REVISION));
        for (PSID sid : r.entries) ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid));
        ASSERT_TRUE(InitializeSecurityDescriptor(&d.descriptor, SECURITY_DESCRIPTOR_REVISION));
        // A list marked present but null grants everyone full access, while an empty list grants
        // nobody any. The checker has to refuse both, since neither lets in just the user.
        ASSERT_TRUE(SetSecurityDescriptorDacl(&d.descriptor, TRUE, r.with_list ? acl : nullptr, FALSE));
        // Protection stops entries of the parent folder from being merged in, so a list without it
        // is refused even if its own entries are right.
        if (r.protect) ASSERT_TRUE(SetSecurityDescriptorControl(&d.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
        EXPECT_EQ(grants_only(&d.descriptor, r.with_list ? acl : nullptr, user.data()), r.passes) << r.name;
    }
    FreeSid(everyone);
}

TEST(OwnerOnlyAcl, FoldersAndFilesOnDiskCarryIt) {
    if (running_under_wine()) GTEST_SKIP() << "wine keeps no access lists on files";
    const fs::path root = make_temp_folder("korvel-acl-");
    const fs::path dir = root / "data" / "one.zentiro.client";
    // Creates only the parent, so that the calls below cover both paths: making a new private
    // folder and tightening one that already exists with an inherited list.
    fs::create_directories(dir.parent_path());
    EXPECT_FALSE(is_owner_only(dir.parent_path()).value())
        << "a folder made the ordinary way inherits its parent's list";
    ASSERT_TRUE(make_private_directory(dir).ok());
    EXPECT_TRUE(is_owner_only(dir).value());
    ASSERT_TRUE(make_private_directory(dir.parent_path()).ok());
    EXPECT_TRUE(is_owner_only(dir.parent_path()).value());
    // The file is checked separately from its folder, because its own list decides who may open
    // it.
    ASSERT_TRUE(write_private_file(dir / "f.txt", "x").ok());
    EXPECT_TRUE(is_owner_only(dir / "f.txt").value());
    fs::remove_all(root);
}

}  // namespace
}  // namespace korvel::platform
