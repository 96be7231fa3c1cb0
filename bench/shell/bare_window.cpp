// Baseline for the shell benchmark: the least a WebKitGTK window needs to show the same page
// from a custom scheme and answer one bridge call. Prints "first-call" when the page's first
// call arrives.   bare_window <page folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::string page_dir;
bool called = false;

const char* bridge_js = R"JS(
window.__KORVEL_HOST__ = true;
(() => {
  const pending = new Map(); let next = 0;
  window.__bareReply = (id, ok, value) => {
    const p = pending.get(id); pending.delete(id);
    if (p) (ok ? p.resolve : p.reject)(value);
  };
  window.__KORVEL_BRIDGE__ = { invoke: (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = ++next; pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ id, cmd, args }));
  }) };
})();
)JS";

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    std::ifstream in(page_dir + path, std::ios::binary);
    if (!in) in.open(page_dir + "/index.html", std::ios::binary), path = "/index.html";
    auto* body = new std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* type = g_str_has_suffix(path.c_str(), ".js")      ? "text/javascript"
                       : g_str_has_suffix(path.c_str(), ".css")   ? "text/css"
                       : g_str_has_suffix(path.c_str(), ".html")  ? "text/html"
                       : g_str_has_suffix(path.c_str(), ".woff2") ? "font/woff2"
                                                                  : "application/octet-stream";
    GInputStream* stream =
        g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()), type);
    g_object_unref(stream);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer view) {
    if (!called) {
        called = true;
        std::printf("first-call\n");
        std::fflush(stdout);
    }
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
    const std::string message = text;
    g_free(text);
    const auto id_at = message.find("\"id\":") + 5;
    const std::string id = message.substr(id_at, message.find(',', id_at) - id_at);
    const bool state = message.find("\"cmd\":\"backend_session_state\"") != std::string::npos;
    const std::string reply =
        "window.__bareReply(" + id + (state ? ", true, {hasCookies: false})" : ", false, 'unavailable')");
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), reply.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    page_dir = argv[1];
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                "bare");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(
        content, webkit_user_script_new(bridge_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message), view);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 820);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
