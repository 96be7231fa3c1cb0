#pragma once
// backend_upload_file: one file the user picked in the file dialog, sent to the service as
// a multipart form POST; the answer is never followed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace korvel {

class backend_session;
class chosen_files;

struct upload_file_args {
    std::string url;
    std::string file_path;
    std::string file_field;
    std::map<std::string, std::string> fields;
    std::optional<std::uint64_t> max_file_size_mb;
};

inline constexpr std::uint64_t default_upload_limit_mb = 128;
inline constexpr std::uint64_t upload_limit_mb_bound = std::uint64_t{1} << 44;  // refused from here on

result<nlohmann::json> backend_upload_file(const backend_session& session, const chosen_files& chosen,
                                           const upload_file_args& request);

}  // namespace korvel
