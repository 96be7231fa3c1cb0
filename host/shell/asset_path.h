#pragma once
// Request path → embedded asset key rules, and the content type of a key.
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// The keys to try, in order, for a request path: one trailing "/" removed,
// percent-decoded, leading "/" dropped ("" means "index.html"); then the key
// followed by ".html", then by "/index.html", and last "index.html" itself.
std::vector<std::string> asset_candidates(std::string_view request_path);

// Content type by file extension, "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view key);

}  // namespace korvel::shell
