// What the window and its frames may load, and what reaches the system's handler.
#include <gtest/gtest.h>

#include "shell/navigation_policy.h"

namespace korvel::shell {
namespace {

// The app's origin comes first, then the two chat origins. The tests below expect the first to
// fill the window and the other two to fill frames.
const navigation_rules rules{"korvel://app", "korvel://chat", "https://chat.example"};

// Gives the word the tables use for a verdict, so that a failed comparison prints words instead of
// enum values.
const char* verdict_name(navigation_verdict v) {
    switch (v) {
        case navigation_verdict::load:
            return "load";
        case navigation_verdict::open_externally:
            return "open";
        case navigation_verdict::refuse:
            return "refuse";
    }
    // Reached only by a value outside the cases above. No row expects a question mark, so such a
    // verdict fails the test.
    return "?";
}

TEST(NavigationPolicy, OnlyTheAppAndTheChatFrameLoadEverythingElseIsRefused) {
    struct row {
        const char* uri;
        bool gesture;
        const char* verdict;
    };
    // The same foreign address stands here with and without a gesture, because a click must not
    // change the verdict for a navigation in place. For the same reason mailto is refused here,
    // while the next test opens it from a click that asks for another window.
    const row rows[] = {
        {"korvel://app/index.html", false, "load"},
        {"korvel://app/account?x#y", true, "load"},
        {"korvel://chat/chat-frame.html", false, "load"},
        {"https://chat.example/frame.html", false, "load"},
        {"about:srcdoc", false, "load"},
        // Script, meta refresh, form and clicked navigations away from the app alike.
        {"https://evil.example/", false, "refuse"},
        {"https://evil.example/", true, "refuse"},
        {"http://127.0.0.1:9/", false, "refuse"},
        {"korvel://app.evil/", false, "refuse"},
        {"korvel://chatx/chat-frame.html", false, "refuse"},
        {"https://chat.example.evil/", false, "refuse"},
        {"http://chat.example/", false, "refuse"},
        {"about:blank", false, "refuse"},
        {"data:text/html,<script>1</script>", false, "refuse"},
        {"blob:korvel://app/0b5e", false, "refuse"},
        {"file:///etc/passwd", false, "refuse"},
        {"mailto:a@b.example", true, "refuse"},
    };
    for (const auto& r : rows) {
        // The false in the middle says that no other window is asked for; the next test passes
        // true there.
        auto d = decide_navigation({r.uri, false, r.gesture}, rules);
        EXPECT_STREQ(verdict_name(d.verdict), r.verdict) << r.uri;
    }
    // Without a chat both chat origins are empty. An empty origin must match no address, or every
    // site would load, while the app itself still has to.
    const navigation_rules no_chat{"korvel://app", "", ""};
    EXPECT_EQ(decide_navigation({"https://chat.example/", false, false}, no_chat).verdict, navigation_verdict::refuse);
    EXPECT_EQ(decide_navigation({"korvel://app/", false, false}, no_chat).verdict, navigation_verdict::load);
}

TEST(NavigationPolicy, AnotherWindowOnlyFromARealClickAndOnlyToTheOpener) {
    struct row {
        const char* uri;
        bool gesture;
        const char* verdict;
        // What is handed to the opener, after trimming; empty when refused.
        const char* address;
    };
    // No row expects load: another window is either passed to the opener or refused, and even the
    // app's own page is refused. The mailto row with a click loses its attach field and keeps
    // subject=s, so the verdict and the trimming are checked together.
    const row rows[] = {
        {"https://a.example/x", true, "open", "https://a.example/x"},
        {"https://a.example/x", false, "refuse", ""},
        {"mailto:a@b.example?attach=/etc/passwd&subject=s", true, "open", "mailto:a@b.example?subject=s"},
        {"mailto:a@b.example?attach=/etc/passwd", false, "refuse", ""},
        {"tel:+861", true, "open", "tel:+861"},
        {"ftp://a.example/", true, "refuse", ""},
        {"korvel://app/index.html", true, "refuse", ""},
        {"javascript:alert(1)", true, "refuse", ""},
    };
    for (const auto& r : rows) {
        auto d = decide_navigation({r.uri, true, r.gesture}, rules);
        EXPECT_STREQ(verdict_name(d.verdict), r.verdict) << r.uri;
        // The address is checked for refused rows too, so a refusal must not leave one behind for
        // a caller to open.
        EXPECT_EQ(d.address, r.address) << r.uri;
    }
}

TEST(NavigationPolicy, ResponsesShownOnlyInTheirPlaceAndNeverSaved) {
    struct row {
        const char* uri;
        bool main_frame;
        bool displayable;
        // The text of the response's Content-Disposition; empty stands for none.
        const char* disposition;
        bool allowed;
    };
    // A response passes when its origin fits its place, the engine can show it and it is no
    // attachment. The disposition's type is compared whole, ignoring case and leading space: "
    // ATTACHMENT" is a download, "attachmentish" is not.
    const row rows[] = {
        {"korvel://app/index.html", true, true, "", true},
        {"korvel://app/index.html", true, true, "inline", true},
        {"https://chat.example/frame.html", false, true, "", true},
        {"about:srcdoc", false, true, "", true},
        // The chat origin fills a frame, never the window.
        {"https://chat.example/frame.html", true, true, "", false},
        {"https://evil.example/", true, true, "", false},
        {"https://evil.example/", false, true, "", false},
        // The app's documents never fill a frame, where they would share the page's bridge.
        {"korvel://app/index.html", false, true, "", false},
        {"korvel://app/chat-frame.html", false, true, "", false},
        {"korvel://chat/chat-frame.html", false, true, "", true},
        {"korvel://chat/chat-frame.html", true, true, "", false},
        // Downloads: a type the engine cannot show, or an attachment, even from the app.
        {"korvel://app/probe.bin", true, false, "", false},
        {"korvel://app/index.html", true, true, "attachment; filename=x.desktop", false},
        {"korvel://app/index.html", true, true, " ATTACHMENT", false},
        {"https://chat.example/x", false, true, "attachment", false},
        {"korvel://app/index.html", true, true, "attachmentish", true},
    };
    // The message adds the frame and the disposition because the same address appears in several
    // rows with different outcomes.
    for (const auto& r : rows)
        EXPECT_EQ(response_allowed({r.uri, r.main_frame, r.displayable, r.disposition}, rules), r.allowed)
            << r.uri << " main=" << r.main_frame << " " << r.disposition;
}

}  // namespace
}  // namespace korvel::shell
