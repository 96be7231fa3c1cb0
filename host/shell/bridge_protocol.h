#pragma once
// The page ↔ host bridge: the scripts injected into the page, the messages the private
// script world posts to the host, and the replies evaluated back in that world.
//
// The page's world gets window.__KORVEL_BRIDGE__.invoke, which relays each call over a
// MessageChannel port that the private world handed it at document start; only a script in
// that private world (top frame, app origin, holding the per-launch secret) can reach the
// host's message handler, and replies go back over the same port, so neither the page's
// frames nor another origin can post a call, read a reply or settle a pending call.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "shell/shell.h"

namespace korvel::shell {

// For the page's own world: defines __KORVEL_HOST__ and __KORVEL_BRIDGE__.
std::string page_bridge_script();

// For the private world: relays calls from its port and intercepts real clicks on links,
// tagging each message with `secret`. `post_to_host` is a script expression for the
// backend's function that takes one message text to the host.
std::string private_bridge_script(std::string_view secret, std::string_view post_to_host);

struct bridge_call {
    std::string id;  // 32 hex digits chosen by the page
    std::string command;
    nlohmann::json args;  // always an object
};

struct open_link {
    std::string url;
};

// An order status notification the page asked for (WebView2 only: WebKitGTK shows the page's
// notifications itself).
struct page_notification {
    std::string title;
    std::string body;
};

using bridge_message = std::variant<bridge_call, open_link, page_notification>;

// Parses one message from the private world. Fails on a wrong secret or a malformed message.
result<bridge_message> parse_bridge_message(std::string_view text, std::string_view secret);

// The reply that settles call `id` in the page: resolved with `answer` or rejected with its text.
std::string bridge_reply_text(const std::string& id, const result<nlohmann::json>& answer);

// The script that hands a reply to the private world's bridge.
std::string bridge_reply_script(const std::string& reply_text);
inline std::string bridge_reply_script(const std::string& id, const result<nlohmann::json>& answer) {
    return bridge_reply_script(bridge_reply_text(id, answer));
}

// Reads the `options` argument of "plugin:dialog|open".
result<dialog_options> parse_dialog_options(const nlohmann::json& args);

// The dialog's answer: a path, a list of paths when `multiple`, or null on cancel.
nlohmann::json dialog_answer(const std::optional<std::vector<std::string>>& paths, bool multiple);

// A fresh random secret for one launch (hex).
std::string make_bridge_secret();

}  // namespace korvel::shell
