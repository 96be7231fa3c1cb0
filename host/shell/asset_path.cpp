#include "shell/asset_path.h"

#include <array>
#include <utility>

#include "core/text.h"
#include "core/url.h"

namespace korvel::shell {

std::vector<std::string> asset_candidates(std::string_view request_path) {
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string key = url::percent_decode(request_path);
    if (!key.empty() && key.front() == '/') key.erase(0, 1);
    if (key.empty()) return {"index.html"};
    std::vector<std::string> keys{key, key + ".html", key + "/index.html"};
    if (key != "index.html") keys.emplace_back("index.html");
    return keys;
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {"html", "text/html"},  {"htm", "text/html"},         {"js", "text/javascript"},   {"mjs", "text/javascript"},
        {"css", "text/css"},    {"json", "application/json"}, {"map", "application/json"}, {"svg", "image/svg+xml"},
        {"png", "image/png"},   {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
        {"webp", "image/webp"}, {"ico", "image/x-icon"},      {"woff", "font/woff"},       {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},    {"otf", "font/otf"},          {"txt", "text/plain"},
    }};
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string ext = text::ascii_lower(name.substr(dot + 1));
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

}  // namespace korvel::shell
