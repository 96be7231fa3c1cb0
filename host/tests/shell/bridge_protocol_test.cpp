/*
 * Checks the messages that pass between the page and the host as text, in both directions. An
 * incoming message is a JSON object with the secret and a kind, and parse_bridge_message turns it
 * into a call, a link or a notification, or into an error. A call's id, command and arguments sit
 * inside it as a second JSON text, so they are decoded in a separate step. Outgoing answers are
 * scripts, which reply_of unpacks again so that the tests can compare values instead of script
 * text. The dialog tests cover the options taken from a call's arguments and the shape of the
 * answer sent back.
 */
#include <gtest/gtest.h>

#include "shell/bridge_protocol.h"

namespace korvel::shell {
namespace {

using nlohmann::json;

// The refusal test spells out variants of this value by hand: one character shorter, one longer,
// and with capital letters. Changing it means changing those too.
const std::string secret = "s3cr3t-0123456789";
// The letters among the 32 digits matter, because the refusal test uses the same id in capitals
// and expects it to be rejected.
const std::string call_id = "00112233445566778899aabbccddeeff";

// Takes the body by value, so the caller's object stays without the secret. A secret already in
// the body would be overwritten, which is why the wrong-secret cases call dump directly.
std::string message(json body) {
    body["secret"] = secret;
    return body.dump();
}

// The JSON reply that a reply script hands to the page.
json reply_of(const std::string& script) {
    const std::string head = "window.__korvelReply(";
    // A fatal assertion would need a function that returns nothing, so this one reports the
    // mismatch and carries on.
    EXPECT_EQ(script.rfind(head, 0), 0u);
    // Cuts off the head and the last two characters, which close the call, and leaves a quoted
    // string literal.
    const std::string literal = script.substr(head.size(), script.size() - head.size() - 2);
    // The first parse turns the literal into plain text and the second reads that text as JSON. A
    // literal "{\"ok\":true}" thus becomes {"ok":true} and then an object.
    return json::parse(json::parse(literal).get<std::string>());
}

TEST(BridgeProtocol, ParsesCallsAndLinks) {
    auto call = parse_bridge_message(
        message({{"kind", "call"},
                 {"call",
                  json{{"id", call_id}, {"cmd", "backend_request"}, {"args", {{"request", {{"url", "u"}}}}}}.dump()}}),
        secret);
    ASSERT_TRUE(call.ok()) << call.error_text();
    const auto& c = std::get<bridge_call>(call.value());
    EXPECT_EQ(c.id, call_id);
    EXPECT_EQ(c.command, "backend_request");
    EXPECT_EQ(c.args, (json{{"request", {{"url", "u"}}}}));

    auto no_args =
        parse_bridge_message(message({{"kind", "call"}, {"call", json{{"id", call_id}, {"cmd", "x"}}.dump()}}), secret);
    ASSERT_TRUE(no_args.ok());
    // Arguments may be left out of a call. They then arrive as an empty object and not as null.
    EXPECT_EQ(std::get<bridge_call>(no_args.value()).args, json::object());

    auto link = parse_bridge_message(message({{"kind", "open"}, {"url", "https://a.example/"}}), secret);
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(std::get<open_link>(link.value()).url, "https://a.example/");

    auto shown = parse_bridge_message(message({{"kind", "notify"}, {"title", "订单"}, {"body", "已完成"}}), secret);
    ASSERT_TRUE(shown.ok()) << shown.error_text();
    EXPECT_EQ(std::get<page_notification>(shown.value()).title, "订单");
    EXPECT_EQ(std::get<page_notification>(shown.value()).body, "已完成");
}

TEST(BridgeProtocol, RefusesMessagesWithoutTheSecretOrMalformed) {
    // A well-formed call apart from its missing secret. The cases built from it change the secret
    // alone, so a refusal cannot come from another field.
    const json call{{"kind", "call"}, {"call", json{{"id", call_id}, {"cmd", "x"}, {"args", json::object()}}.dump()}};
    std::vector<std::string> bad;
    for (const char* s : {"", "s3cr3t-012345678", "s3cr3t-01234567890", "S3CR3T-0123456789"}) {
        json m = call;
        m["secret"] = s;
        bad.push_back(m.dump());
    }
    bad.push_back(call.dump());  // no secret at all
    // A secret of the wrong JSON type must give an error result, not an exception from the JSON
    // library.
    json numeric = call;
    numeric["secret"] = 12;
    bad.push_back(numeric.dump());
    bad.push_back("not json");
    bad.push_back(message({{"kind", "eval"}, {"code", "1"}}));
    // The outer message is valid here and only the nested call text is broken, so this reaches the
    // second parse.
    bad.push_back(message({{"kind", "call"}, {"call", "{"}}));
    bad.push_back(message({{"kind", "call"}, {"call", R"({"cmd":"x"})"}}));
    // Call ids are the page's 32 random hex digits, never a guessable counter.
    for (const json& id : {json(1), json("1"), json(call_id + "0"), json(call_id.substr(1)),
                           json("00112233445566778899AABBCCDDEEFF"), json("0011223344556677889zaabbccddeeff")})
        bad.push_back(message({{"kind", "call"}, {"call", json{{"id", id}, {"cmd", "x"}}.dump()}}));
    bad.push_back(message({{"kind", "call"}, {"call", json{{"id", call_id}, {"cmd", 5}}.dump()}}));
    bad.push_back(message({{"kind", "open"}}));
    bad.push_back(message({{"kind", "notify"}, {"title", "t"}}));
    bad.push_back(message({{"kind", "notify"}, {"title", 1}, {"body", "b"}}));
    for (const auto& m : bad) EXPECT_FALSE(parse_bridge_message(m, secret).ok()) << m;
    // A host without a secret accepts nothing.
    EXPECT_FALSE(parse_bridge_message(json{{"secret", ""}, {"kind", "open"}, {"url", "https://a/"}}.dump(), "").ok());
}

TEST(BridgeProtocol, ReplyScriptsCarryAnswersAndErrorsIntact) {
    // The text gathers what could break a script or a string literal: a closing script tag, the
    // line separator U+2028, both kinds of quotes, a backslash and characters outside ASCII.
    const json value{{"status", 200}, {"body", "</script>\u2028\"'\\ 中文"}};
    const std::string ok_script = bridge_reply_script(call_id, value);
    // Reading the bytes as unsigned matters: where char is signed, a byte above 0x7f would be
    // negative and pass the comparison.
    for (unsigned char c : ok_script) EXPECT_LT(c, 0x80) << "reply scripts are ASCII";
    EXPECT_EQ(reply_of(ok_script), (json{{"id", call_id}, {"ok", true}, {"value", value}}));

    const std::string err_script = bridge_reply_script(call_id, result<json>(fail("request failed: \"x\" 超时")));
    EXPECT_EQ(reply_of(err_script), (json{{"id", call_id}, {"ok", false}, {"error", "request failed: \"x\" 超时"}}));

    // A null value is still a successful answer. The reply keeps its value field, so the page can
    // tell it from an error.
    EXPECT_EQ(reply_of(bridge_reply_script(call_id, json(nullptr))),
              (json{{"id", call_id}, {"ok", true}, {"value", nullptr}}));
}

TEST(BridgeProtocol, OnlyThePrivateScriptKnowsTheSecret) {
    const std::string s = make_bridge_secret();
    // Sixty-four hex digits carry 256 bits, and the next check limits them to lower case.
    EXPECT_EQ(s.size(), 64u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(s, make_bridge_secret());
    EXPECT_NE(private_bridge_script(s, "(text) => {}").find(s), std::string::npos);
    EXPECT_EQ(page_bridge_script().find(s), std::string::npos);
    // The page's script must not name the native message channel either, so posting is left to the
    // private script.
    EXPECT_EQ(page_bridge_script().find("messageHandlers"), std::string::npos);
}

TEST(BridgeProtocol, DialogOptions) {
    auto full = parse_dialog_options(json::parse(
        R"({"options":{"multiple":true,"directory":false,"filters":[{"name":"图片","extensions":["png","jpg"]}]}})"));
    ASSERT_TRUE(full.ok()) << full.error_text();
    EXPECT_TRUE(full->multiple);
    EXPECT_FALSE(full->directory);
    ASSERT_EQ(full->filters.size(), 1u);
    EXPECT_EQ(full->filters[0].name, "图片");
    EXPECT_EQ(full->filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));

    auto defaults = parse_dialog_options(json::parse(R"({"options":{}})"));
    ASSERT_TRUE(defaults.ok());
    EXPECT_FALSE(defaults->multiple);
    EXPECT_TRUE(defaults->filters.empty());

    // Null options count as missing, while another wrong type gets its own message. The texts are
    // compared in full because they are what the caller receives as the error.
    const std::pair<const char*, const char*> bad[] = {
        {R"({})", "command open missing required key options"},
        {R"({"options":null})", "command open missing required key options"},
        {R"({"options":[]})", "invalid args `options` for command `open`: expected an object"},
        {R"({"options":{"multiple":"yes"}})",
         "invalid args `options` for command `open`: `multiple` must be a boolean"},
        {R"({"options":{"filters":{}}})", "invalid args `options` for command `open`: `filters` must be a list"},
        {R"({"options":{"filters":[{"name":"x"}]}})",
         "invalid args `options` for command `open`: a filter needs `name` and `extensions`"},
        {R"({"options":{"filters":[{"name":"x","extensions":[1]}]}})",
         "invalid args `options` for command `open`: an extension must be text"},
    };
    for (const auto& [args, text] : bad) {
        auto parsed = parse_dialog_options(json::parse(args));
        ASSERT_FALSE(parsed.ok()) << args;
        EXPECT_EQ(parsed.error_text(), text) << args;
    }
}

TEST(BridgeProtocol, DialogAnswerShape) {
    using paths = std::optional<std::vector<std::string>>;
    // A cancelled dialog answers null whether or not several files were allowed.
    EXPECT_EQ(dialog_answer(std::nullopt, false), json(nullptr));
    EXPECT_EQ(dialog_answer(std::nullopt, true), json(nullptr));
    EXPECT_EQ(dialog_answer(paths{{"/a"}}, false), json("/a"));
    EXPECT_EQ(dialog_answer(paths{{"/a", "/b"}}, true), json::parse(R"(["/a","/b"])"));
    // The flag decides the shape, not the number of paths: one path stays a list when several were
    // allowed, and is a bare string otherwise.
    EXPECT_EQ(dialog_answer(paths{{"/a"}}, true), json::parse(R"(["/a"])"));
}

}  // namespace
}  // namespace korvel::shell
