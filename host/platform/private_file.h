#pragma once
// Owner-only files: folders created 0700, files written 0600 (on Windows: a
// protected access list granting only the user) through a temporary file in the
// same folder moved over the target, so readers never see a torn or mixed file.
#include <filesystem>
#include <string_view>

#include "core/file_store.h"
#include "core/result.h"

namespace korvel::platform {

// Creates `dir` and its missing parents, each new one owner-only.
result<void> create_private_directories(const std::filesystem::path& dir);

// As above, and narrows an existing `dir` that others could enter to owner-only.
result<void> make_private_directory(const std::filesystem::path& dir);

// Replaces `file` with `content` atomically; the folder must exist.
result<void> write_private_file(const std::filesystem::path& file, std::string_view content);

// Removes `file`; a file that does not exist is an error too.
result<void> remove_file(const std::filesystem::path& file);

// The file store over the functions above: small files read without following a link,
// owner-only folders and atomic owner-only writes.
file_store private_file_store();

// Whether only the user who owns `path` may reach it (no group or other mode bits; on
// Windows, a protected access list whose every entry allows the current user).
result<bool> is_owner_only(const std::filesystem::path& path);

}  // namespace korvel::platform
