#include "shell/bridge_protocol.h"

#include "core/text.h"

namespace korvel::shell {

using nlohmann::json;

namespace {

// The page names each call with 32 lower-case hex digits (128 random bits).
bool is_call_id(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

result<bridge_message> parse_bridge_message(std::string_view text, std::string_view secret) {
    json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return fail("bridge message is not an object");
    auto s = message.find("secret");
    if (s == message.end() || !s->is_string() || secret.empty() ||
        !text::constant_time_equals(s->get_ref<const std::string&>(), secret))
        return fail("bridge message without the secret");

    const std::string kind = message.value("kind", "");
    if (kind == "open") {
        auto url = message.find("url");
        if (url == message.end() || !url->is_string()) return fail("bridge open without url");
        return bridge_message{open_link{url->get<std::string>()}};
    }
    if (kind == "notify") {
        auto title = message.find("title");
        auto body = message.find("body");
        if (title == message.end() || !title->is_string() || body == message.end() || !body->is_string())
            return fail("bridge notify without title or body");
        return bridge_message{page_notification{title->get<std::string>(), body->get<std::string>()}};
    }
    if (kind != "call") return fail("unknown bridge message kind");
    auto call_text = message.find("call");
    if (call_text == message.end() || !call_text->is_string()) return fail("bridge call without body");
    json call = json::parse(call_text->get<std::string>(), nullptr, false);
    if (!call.is_object()) return fail("bridge call is not an object");
    auto id = call.find("id");
    auto cmd = call.find("cmd");
    if (id == call.end()) return fail("bridge call without id");
    if (!id->is_string() || !is_call_id(id->get_ref<const std::string&>()))
        return fail("bridge call with a malformed id");
    if (cmd == call.end() || !cmd->is_string()) return fail("bridge call without command");
    bridge_call out{id->get<std::string>(), cmd->get<std::string>(), json::object()};
    if (auto args = call.find("args"); args != call.end() && !args->is_null()) out.args = *args;
    return bridge_message{std::move(out)};
}

std::string bridge_reply_text(const std::string& id, const result<json>& answer) {
    json reply{{"id", id}, {"ok", answer.ok()}};
    if (answer.ok())
        reply["value"] = answer.value();
    else
        reply["error"] = answer.error_text();
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string bridge_reply_script(const std::string& reply_text) {
    // The reply travels as one JS string literal: JSON text of a string, ASCII only.
    return "window.__korvelReply(" + json(reply_text).dump(-1, ' ', true) + ");";
}

void shell_backend::post_bridge_reply(const std::string& reply_text) {
    eval_in_bridge_world(bridge_reply_script(reply_text));
}

result<dialog_options> parse_dialog_options(const json& args) {
    const std::string prefix = "invalid args `options` for command `open`: ";
    if (!args.is_object()) return fail(prefix + "expected an object");
    auto it = args.find("options");
    if (it == args.end() || it->is_null()) return fail("command open missing required key options");
    const json& o = *it;
    if (!o.is_object()) return fail(prefix + "expected an object");
    dialog_options out;
    for (auto [key, field] : {std::pair{"multiple", &out.multiple}, std::pair{"directory", &out.directory}}) {
        auto v = o.find(key);
        if (v == o.end() || v->is_null()) continue;
        if (!v->is_boolean()) return fail(prefix + "`" + key + "` must be a boolean");
        *field = v->get<bool>();
    }
    if (auto f = o.find("filters"); f != o.end() && !f->is_null()) {
        if (!f->is_array()) return fail(prefix + "`filters` must be a list");
        for (const auto& item : *f) {
            if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
                !item.contains("extensions") || !item["extensions"].is_array())
                return fail(prefix + "a filter needs `name` and `extensions`");
            file_filter filter{item["name"].get<std::string>(), {}};
            for (const auto& ext : item["extensions"]) {
                if (!ext.is_string()) return fail(prefix + "an extension must be text");
                filter.extensions.push_back(ext.get<std::string>());
            }
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

json dialog_answer(const std::optional<std::vector<std::string>>& paths, bool multiple) {
    if (!paths || paths->empty()) return nullptr;
    if (multiple) return json(*paths);
    return json(paths->front());
}

std::string make_bridge_secret() { return text::random_hex(64); }

}  // namespace korvel::shell
