#include "shell/chat_frame.h"

#include <algorithm>
#include <iterator>

#include "shell/asset_path.h"
#include "shell/link_policy.h"

namespace korvel::shell {

bool is_chat_frame_url(std::string_view uri) { return is_app_url(uri, chat_frame_origin_url); }

bool is_chat_frame_file(std::string_view key) {
    return std::find(std::begin(chat_frame_files), std::end(chat_frame_files), key) != std::end(chat_frame_files);
}

std::optional<std::string> chat_frame_asset(std::string_view uri) {
    const std::string prefix = std::string(chat_frame_origin_url) + "/";
    if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view path = uri.substr(prefix.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (is_chat_frame_file(path)) return std::string(path);
    return std::nullopt;
}

result<served_asset> serve_chat_frame(const asset_table& table, std::string_view uri) {
    auto key = chat_frame_asset(uri);
    if (!key) return fail("not a chat frame address");
    const embedded_asset* asset = find_asset(table, *key);
    if (!asset) return fail("embedded assets have no " + *key);
    auto body = decompress_asset(*asset);
    if (!body) return std::move(body).take_error();
    return served_asset{*key, std::string(content_type_for(*key)), std::move(body).value()};
}

}  // namespace korvel::shell
