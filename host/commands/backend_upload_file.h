#pragma once
// backend_upload_file: one file the user picked in the file dialog, sent to the service as
// a multipart form POST; the answer is never followed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/backend_session.h"
#include "commands/dispatcher.h"
#include "core/result.h"

namespace korvel {

class chosen_files;

struct upload_file_args {
    std::string url;
    std::string file_path;
    std::string file_field;
    std::map<std::string, std::string> fields;
    std::optional<std::uint64_t> max_file_size_mb;
};

inline constexpr std::uint64_t default_upload_limit_mb = 128;                   // also the largest a page may ask for
inline constexpr std::uint64_t upload_limit_mb_bound = std::uint64_t{1} << 44;  // refused from here on

// Answers through `reply`, once; the step after the network wait runs through `post`.
void backend_upload_file(const backend_session& session, chosen_files& chosen, const upload_file_args& request,
                         const backend_session::executor& post, command_reply reply);

}  // namespace korvel
