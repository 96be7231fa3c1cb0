/*
 * Connects WebDriver sessions to the window's existing view through a chain of signals. The
 * context announces a session, the session is given the program's name and version, and its later
 * request for a view is answered with the one already there. One automation_target serves both
 * handlers and belongs to the first connection.
 */
#include "gtk_webkit/automation.h"

namespace korvel::shell::gtk {

namespace {

struct automation_target {
    std::string name;
    std::string version;
    // Points at the shell's variable, not at the view, because the view does not exist yet when
    // automation is allowed.
    WebKitWebView* const* view;
};

// A session asks for a browsing context: the app has exactly one, its window's view. Closing
// it (the session's end) closes the window and so ends the program.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    WebKitWebView* view = *static_cast<automation_target*>(data)->view;
    // The entry is a marker that "close" is already connected, so a second request for the view
    // does not add a second handler.
    if (view && !g_object_get_data(G_OBJECT(view), "korvel-automation-close")) {
        g_object_set_data(G_OBJECT(view), "korvel-automation-close", view);
        g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closed, gpointer) {
                             gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(closed)));
                         }),
                         nullptr);
    }
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* target = static_cast<automation_target*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, target->name.c_str());
    // Missing parts stay 0 and parsing stops at the first non-digit: "1.2" gives 1, 2, 0 and
    // "1.2.3-rc" gives 1, 2, 3.
    guint64 parts[3] = {0, 0, 0};
    gchar** numbers = g_strsplit(target->version.c_str(), ".", 3);
    for (int i = 0; i < 3 && numbers[i]; ++i) parts[i] = g_ascii_strtoull(numbers[i], nullptr, 10);
    g_strfreev(numbers);
    webkit_application_info_set_version(info, static_cast<guint64>(parts[0]), static_cast<guint64>(parts[1]),
                                        static_cast<guint64>(parts[2]));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, const std::string& name, const std::string& version,
                      WebKitWebView* const* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto* target = new automation_target{name, version, view};
    // The closure's notifier deletes the target when the handler is disconnected or the context
    // goes away, so nothing else may free it.
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(on_automation_started), target,
        [](gpointer data, GClosure*) { delete static_cast<automation_target*>(data); }, GConnectFlags{});
}

}  // namespace korvel::shell::gtk
