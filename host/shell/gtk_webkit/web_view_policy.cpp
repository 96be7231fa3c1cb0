/*
 * Keeps a web view on the app's own pages at several stages of a load. A content filter blocks
 * foreign top documents before they are fetched, the policy handler judges each navigation, new
 * window and response, and the load-failed and download handlers deal with what remains. The rules
 * themselves live in the link policy; the code here turns WebKit's objects into plain facts, asks
 * for a verdict and carries it out. All handlers share one policy object, which belongs to the
 * view and is freed with it.
 */
#include "gtk_webkit/web_view_policy.h"

#include <memory>
#include <string_view>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "shell/link_policy.h"

namespace korvel::shell::gtk {

namespace {

// Serves both plain navigations and requests for a new window, which differ in the flag given to
// the rules and in the wording of the note. Each verdict ends in use or ignore, and TRUE tells the
// engine that the decision has been made.
gboolean decide_navigation_policy(WebKitPolicyDecision* decision, bool new_window, const web_view_policy& policy) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    // The user gesture is part of the facts, so the rules can tell a clicked link from a
    // navigation started by a script.
    auto verdict =
        decide_navigation({uri, new_window, webkit_navigation_action_is_user_gesture(action) != FALSE}, policy.rules);
    switch (verdict.verdict) {
        case navigation_verdict::load:
            webkit_policy_decision_use(decision);
            return TRUE;
        case navigation_verdict::open_externally:
            // The verdict's own address is opened, not the raw one from the request. The view
            // itself must not follow the link too, so this case goes on to the ignore below.
            policy.note(open_externally(policy.open_externally, verdict.address));
            break;
        case navigation_verdict::refuse:
            policy.note((new_window ? "opener-refused " : "navigation-refused ") + uri);
            break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Judges a response once its headers have arrived and before its content is used. The rules see
// whether it is the top page's main resource, whether the engine can display its type, and whether
// the server marked it as an attachment.
gboolean decide_response_policy(WebKitPolicyDecision* decision, const web_view_policy& policy) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* raw = webkit_uri_response_get_uri(response);
    const std::string uri = raw ? raw : "";
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    // Not every response carries HTTP headers, so both the list and the single header may be null;
    // the rules then see an empty text.
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    response_facts facts{uri, webkit_response_policy_decision_is_main_frame_main_resource(response_decision) != FALSE,
                         webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE,
                         disposition ? disposition : ""};
    if (response_allowed(facts, policy.rules)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    policy.note("response-refused " + uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A content rule's url-filter is a regular expression: the origin matched literally.
std::string literal_pattern(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Compiling the rules is asynchronous, so ready is called later from the main loop, once, with
// success or with the reason for the failure. The caller should hold back the first load until
// then, as the filter does not act on documents loaded earlier.
void install_window_origin_filter(WebKitUserContentManager* content, const std::string& app_origin,
                                  const std::string& store_dir, std::function<void(result<void>)> ready) {
    // Every document of the top frame is blocked, then the app's own are let through again.
    nlohmann::json top_document = nlohmann::json::object();
    top_document["resource-type"] = nlohmann::json::array({"document"});
    top_document["load-context"] = nlohmann::json::array({"top-frame"});
    // The order of the two rules matters: ignore-previous-rules cancels just what stands before
    // it, so the block has to come first.
    nlohmann::json block = {{"trigger", top_document}, {"action", {{"type", "block"}}}};
    block["trigger"]["url-filter"] = ".*";
    nlohmann::json app = {{"trigger", top_document}, {"action", {{"type", "ignore-previous-rules"}}}};
    app["trigger"]["url-filter"] = "^" + literal_pattern(app_origin) + "/";
    const std::string rules = nlohmann::json::array({block, app}).dump();

    struct pending {
        WebKitUserContentManager* content;
        std::function<void(result<void>)> ready;
    };
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(store_dir.c_str());
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    // Saving compiles the rules and stores them under this name, replacing the set from an earlier
    // start.
    webkit_user_content_filter_store_save(
        store, "korvel-window-origin", source, nullptr,
        +[](GObject* object, GAsyncResult* outcome, gpointer data) {
            // Takes back the struct allocated below, so it is deleted on each way out.
            std::unique_ptr<pending> p(static_cast<pending*>(data));
            GError* err = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), outcome, &err);
            if (filter) {
                webkit_user_content_manager_add_filter(p->content, filter);
                webkit_user_content_filter_unref(filter);
            }
            const std::string why = err ? err->message : "no filter";
            g_clear_error(&err);
            g_object_unref(p->content);
            // filter is only tested for null here, since its reference has already been given
            // back.
            p->ready(filter ? result<void>{} : result<void>(fail(why)));
        },
        new pending{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)), std::move(ready)});
    g_bytes_unref(source);
    // The running save keeps the store alive by itself.
    g_object_unref(store);
}

void install_web_view_policy(WebKitWebView* view, WebKitWebContext* context, web_view_policy policy) {
    // The handlers get a pointer to this copy, so it is stored on the view and lives exactly as
    // long as the view can send them signals.
    auto* owned = new web_view_policy(std::move(policy));
    g_object_set_data_full(G_OBJECT(view), "korvel-web-view-policy", owned,
                           [](gpointer p) { delete static_cast<web_view_policy*>(p); });
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) -> gboolean {
                         const auto& p = *static_cast<const web_view_policy*>(data);
                         switch (type) {
                             case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
                                 return decide_navigation_policy(decision, false, p);
                             case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                                 return decide_navigation_policy(decision, true, p);
                             case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                                 return decide_response_policy(decision, p);
                             default:
                                 // A kind of decision not known here is refused rather than left
                                 // to the engine's default, which would allow it.
                                 webkit_policy_decision_ignore(decision);
                                 return TRUE;
                         }
                     }),
                     owned);
    // A window load the origin filter stopped would show the engine's error page (on the failed
    // address): the window stays on the app's page instead.
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) -> gboolean {
                         const auto& p = *static_cast<const web_view_policy*>(data);
                         const std::string failed = uri ? uri : "";
                         // FALSE lets the engine show its own error page when one of the app's
                         // addresses fails; TRUE keeps it from replacing the current page.
                         if (is_app_url(failed, p.rules.app_origin)) return FALSE;
                         p.note("navigation-refused " + failed);
                         return TRUE;
                     }),
                     owned);
    // The app saves nothing: a download that gets past the response decision (a download
    // link, a blob) is cancelled before it has a destination. The handler goes with the view,
    // which owns the policy.
    g_signal_connect_object(
        context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer view) {
            // The signal's data is the view, as g_signal_connect_object needs an object to watch,
            // so the policy is fetched from it.
            const auto& p =
                *static_cast<const web_view_policy*>(g_object_get_data(G_OBJECT(view), "korvel-web-view-policy"));
            WebKitURIRequest* request = webkit_download_get_request(download);
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            p.note(std::string("download-refused ") + (uri ? uri : ""));
            // Covers the case that the download still asks for a destination after the cancel
            // below; TRUE keeps the engine from choosing one.
            g_signal_connect(download, "decide-destination",
                             G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                                 webkit_download_cancel(d);
                                 return TRUE;
                             }),
                             nullptr);
            webkit_download_cancel(download);
        }),
        view, GConnectFlags(0));
}

}  // namespace korvel::shell::gtk
