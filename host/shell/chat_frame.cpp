/*
 * Answers requests on the chat frame's origin from the embedded asset table. An address is first
 * cut down to an asset key, and the key must then be one of the frame's fixed files, its font
 * stylesheet, or a font which that stylesheet names. The stylesheet is thus itself the list of
 * permitted fonts, and adding a face there is enough to have it served. Whatever fails these tests
 * gets an error.
 */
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

// Keys come back in order of first appearance, without duplicates. For example,
// url("assets/x.woff2") yields assets/x.woff2, while url(data:font/woff2;base64,AA) is dropped for
// its colon.
std::vector<std::string> chat_frame_font_files(std::string_view sheet) {
    std::vector<std::string> files;
    for (auto at = sheet.find("url("); at != std::string_view::npos; at = sheet.find("url(", at)) {
        at += 4;
        const auto end = sheet.find(')', at);
        // An unclosed url( ends the scan, and the keys found so far are kept.
        if (end == std::string_view::npos) break;
        std::string_view ref = sheet.substr(at, end - at);
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front())
            ref = ref.substr(1, ref.size() - 2);
        const bool plain = !ref.empty() && ref.front() != '/' && ref.find(':') == std::string_view::npos &&
                           ref.find("..") == std::string_view::npos;
        if (plain && std::find(files.begin(), files.end(), ref) == files.end()) files.emplace_back(ref);
        at = end;
    }
    return files;
}

std::optional<std::string> chat_frame_path(std::string_view uri) {
    // The trailing slash is part of the match, so a longer host name that merely begins with the
    // origin does not pass.
    const std::string prefix = std::string(chat_frame_origin_url) + "/";
    if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view path = uri.substr(prefix.size());
    return std::string(path.substr(0, path.find_first_of("?#")));
}

namespace {

result<std::string> read_asset(const asset_table& table, const std::string& key) {
    const embedded_asset* asset = find_asset(table, key);
    if (!asset) return fail("embedded assets have no " + key);
    return decompress_asset(*asset);
}

// Only a font the frame's own stylesheet names; the page's other files stay on its origin.
bool is_chat_frame_font(const asset_table& table, std::string_view key) {
    // Testing the extension first spares other keys the lookup and decompression of the
    // stylesheet.
    if (!key.ends_with(".woff2") && !key.ends_with(".woff")) return false;
    auto sheet = read_asset(table, std::string(chat_frame_fonts_sheet));
    if (!sheet) return false;
    const auto fonts = chat_frame_font_files(sheet.value());
    return std::find(fonts.begin(), fonts.end(), key) != fonts.end();
}

}  // namespace

result<served_asset> serve_chat_frame(const asset_table& table, std::string_view uri) {
    auto key = chat_frame_path(uri);
    if (!key || !(is_chat_frame_file(*key) || *key == chat_frame_fonts_sheet || is_chat_frame_font(table, *key)))
        return fail("not a chat frame address");
    auto body = read_asset(table, *key);
    if (!body) return std::move(body).take_error();
    return served_asset{*key, std::string(content_type_for(*key)), std::move(body).value()};
}

}  // namespace korvel::shell
