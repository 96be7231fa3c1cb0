// The window's context and the page's policy, built from the settings and the assets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "shell/app.h"
#include "shell/content_security_policy.h"

namespace korvel::shell {
namespace {

service_settings settings() {
    service_settings s;
    s.origin = "https://exchange.example:8443";
    s.bare_domain = "zentiro.example";
    s.www_host = "www.zentiro.example";
    s.chat_widget_url = "https://code.chat.example/widget/abc.js";
    return s;
}

// Splits the policy at each semicolon and then at white space: the first word becomes the key and
// the later words its sources, in order. A blank piece, such as after a trailing semicolon, adds
// nothing. A directive without sources adds no entry either, so it looks absent, and a repeated
// directive would have its sources joined in one list.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream parts(policy);
    std::string part;
    while (std::getline(parts, part, ';')) {
        std::istringstream words(part);
        std::string name, source;
        words >> name;
        while (words >> source) out[name].push_back(source);
    }
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(AppContext, BuiltFromTheEmbeddedAssets) {
    auto context = create_app_context(settings(), embedded_assets(), embedded_icon_png(), "");
    // The assertion ends the test on failure, so the arrow accesses below only run on a result
    // that holds a context. The last argument is the dev server's address, and an empty one
    // selects the embedded page.
    ASSERT_TRUE(context.ok()) << context.error_text();
    EXPECT_EQ(context->window.label, "main");
    EXPECT_EQ(context->window.title, "Korvel");
    EXPECT_EQ(context->app_id, "one.zentiro.client");
    EXPECT_EQ(context->entry_url, "korvel://app/index.html");
    EXPECT_EQ(context->bridge_secret.size(), 64u);
    // The first byte of a PNG signature is not text, so the check reads the three letters at
    // positions 1 to 3.
    EXPECT_EQ(context->icon_png.substr(1, 3), "PNG");
}

TEST(AppContext, FailsWithoutAnEntryDocumentUnlessTheDevServerServesThePage) {
    // Null pointers with zero counts stand for a build without any assets.
    const asset_table empty{nullptr, 0, nullptr, 0};
    auto missing = create_app_context(settings(), empty, embedded_icon_png(), "");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error_text(), "the embedded assets have no index.html");
    // The icon is required as well: here the assets are complete and only the icon bytes are
    // empty, yet creation must fail.
    EXPECT_FALSE(create_app_context(settings(), embedded_assets(), "", "").ok());

    // The same empty table is accepted once a dev server address is given, and the entry URL
    // becomes that address followed by /index.html.
    auto dev = create_app_context(settings(), empty, embedded_icon_png(), "http://localhost:1420");
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(dev->entry_url, "http://localhost:1420/index.html");
}

TEST(ContentSecurityPolicy, AllowsThePageItsImagesAndTheChatFrameOnly) {
    // The map is not const because operator[] needs to insert. A directive missing from the policy
    // then reads as an empty list and fails its comparison instead of throwing.
    auto d = directives(content_security_policy(settings()));
    EXPECT_EQ(d["default-src"], (std::vector<std::string>{"'self'"}));
    EXPECT_EQ(d["frame-src"], (std::vector<std::string>{"korvel://chat", "https://code.chat.example"}))
        << "no own-origin, about: or data: frames";
    EXPECT_EQ(d["script-src"], (std::vector<std::string>{"'self'"})) << "no inline scripts, no widget in the page";
    EXPECT_EQ(d["connect-src"], (std::vector<std::string>{"'self'"}));
    // Image sources are only tested for presence, so their order and further entries stay free.
    // The port 8443 must survive in the exchange origin.
    for (const auto& src :
         {"data:", "https://exchange.example:8443", "https://www.zentiro.example", "https://zentiro.example"})
        EXPECT_TRUE(has(d["img-src"], src)) << src;
    EXPECT_EQ(d["font-src"], (std::vector<std::string>{"'self'", "data:"}));
    EXPECT_EQ(d["object-src"], (std::vector<std::string>{"'none'"}));
    EXPECT_EQ(d["form-action"], (std::vector<std::string>{"'none'"}));
    EXPECT_EQ(d["frame-ancestors"], (std::vector<std::string>{"'none'"})) << "the page is never framed";
    // Goes over the directives that have sources, including ones not named above, so a wildcard or
    // a bare scheme added to any of them fails here with the directive's name.
    for (const auto& [name, sources] : d) {
        EXPECT_FALSE(has(sources, "*")) << name;
        EXPECT_FALSE(has(sources, "https:")) << name;
        EXPECT_FALSE(has(sources, "file:")) << name;
        EXPECT_FALSE(has(sources, "'unsafe-eval'")) << name;
    }
}

TEST(ContentSecurityPolicy, ChatFramePlainHttpWidgetOnlyOnALoopbackName) {
    struct row {
        const char* widget;
        const char* chat;  // the origin the policy names, "" for none
    };
    const row rows[] = {
        {"http://127.0.0.1:8444/widget.js", "http://127.0.0.1:8444"},
        {"http://localhost:8444/w.js", "http://localhost:8444"},
        {"http://chat.localhost/w.js", "http://chat.localhost"},
        {"http://[::1]:8444/w.js", "http://[::1]:8444"},
        {"https://code.chat.example/w.js", "https://code.chat.example"},
        {"http://code.chat.example/w.js", ""},
        {"http://127.0.0.1.evil.example/w.js", ""},
        {"http://localhost.evil.example/w.js", ""},
        {"http://[::1].evil.example/w.js", ""},
        {"http://127.0.0.256/w.js", ""},
        {"http://128.0.0.1/w.js", ""},
        {"", ""},
    };
    for (const auto& r : rows) {
        service_settings s = settings();
        s.chat_widget_url = r.widget;
        EXPECT_EQ(chat_widget_origin(s), r.chat) << r.widget;
        auto page = directives(content_security_policy(s));
        std::vector<std::string> frames{"korvel://chat"};
        // The first character is the terminating zero when no origin is expected, so the list then
        // keeps only the app's own chat frame.
        if (*r.chat) frames.emplace_back(r.chat);
        EXPECT_EQ(page["frame-src"], frames) << r.widget;
        EXPECT_EQ(page["script-src"], (std::vector<std::string>{"'self'"})) << "the page loads no widget script";
        const std::string policy = chat_frame_security_policy(s);
        auto d = directives(policy);
        EXPECT_FALSE(has(d["script-src"], "'unsafe-inline'")) << policy;
        EXPECT_EQ(d["object-src"], (std::vector<std::string>{"'none'"}));
        // Taking seven characters of an empty view is allowed and yields an empty view, so the
        // rows without an origin count as not plain.
        const bool plain = std::string_view(r.chat).substr(0, 7) == "http://";
        std::vector<std::string> scripts{"'self'", "https:"};
        if (plain) scripts.emplace_back(r.chat);
        EXPECT_EQ(d["script-src"], scripts) << r.widget;
        // The frame frames the widget's origin only, never the app's.
        EXPECT_EQ(d["frame-src"], std::vector<std::string>{*r.chat ? r.chat : "'none'"}) << r.widget;
        // Faces and styles stay open: the page's faces come from the frame's own origin and, for
        // the smallest slices, as data: URLs; the widget brings faces and styles of its own.
        for (const char* open : {"default-src", "font-src", "style-src"}) EXPECT_EQ(d.count(open), 0u) << policy;
    }
}

}  // namespace
}  // namespace korvel::shell
