// GTK 3 + WebKitGTK backend of the shell.

#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#ifdef KORVEL_AUTOMATION
#include "gtk_webkit/automation.h"
#endif
#include "gtk_webkit/engine_options.h"
#include "gtk_webkit/single_instance.h"
#include "gtk_webkit/web_view_policy.h"
#include "platform/private_file.h"
#include "shell/asset_table.h"
#include "shell/bridge_protocol.h"
#include "shell/chat_frame.h"
#include "shell/link_policy.h"
#include "shell/page_restart.h"
#include "shell/shell.h"

namespace korvel::shell {

namespace {

// The script message handler the private world posts to (window.webkit.messageHandlers.korvel).
constexpr const char* bridge_handler_name = "korvel";

// Must match the scheme of context_.origin and context_.entry_url: the engine hands
// on_scheme_request just the addresses that start with this scheme.
constexpr const char* scheme_name = "korvel";

// create_window builds everything in a fixed order (web context, content manager, view, window)
// and run then blocks in GTK's main loop, where all later work arrives as signals. The signal
// handlers get a raw pointer to this object, so it has to outlive the window and the loop. Page
// text comes in through on_script_message to listener_, and answers go back through
// eval_in_bridge_world; the page's files come from on_scheme_request. Before create_window,
// window_ and view_ are null and the methods that need them return early or must not be called.
class gtk_shell final : public shell_backend {
public:
    // An empty trace is allowed: note then does nothing, and the page's console lines are not sent
    // to standard output either.
    explicit gtk_shell(trace_sink trace) : trace_(std::move(trace)) {}

    // The callback is kept when this copy becomes the listener, and it runs from the main loop, so
    // a later start gets its effect once run has begun.
    result<bool> hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args,
                                     std::function<void()> on_second_launch) override {
        return instance_.hand_over_or_listen(app_id, args, std::move(on_second_launch));
    }

    result<void> create_window(const app_context& context, bridge_listener listener) override;

    // Called for a second launch and for a click on a notification. The three calls cover three
    // states in turn: a hidden window is shown, a minimised one restored, and one behind others
    // raised and focused.
    void present_window() override {
        if (!window_) return;
        gtk_widget_show(window_);
        gtk_window_deiconify(GTK_WINDOW(window_));
        gtk_window_present(GTK_WINDOW(window_));
    }

    // Runs the script in the private world that holds the message handler, so the page's own
    // scripts cannot see its variables. The call returns at once and drops the script's result and
    // any exception, since no callback is given. Without a view the script is discarded, not
    // queued.
    void eval_in_bridge_world(const std::string& script) override {
        if (!view_) return;
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                            context_.bridge_world.c_str(), nullptr, nullptr, nullptr, nullptr);
    }

    void open_file_dialog(const dialog_options& options, dialog_reply reply) override;

    // Hands the address to the desktop's default program, with the environment and the file mask
    // put back to what they were outside the engine's setup. The result says whether the launch
    // worked, not whether the program showed the page.
    result<void> open_uri(const std::string& uri) override {
        GError* err = nullptr;
        GAppLaunchContext* launch = gtk::new_outside_launch_context();
        // The mask is inherited by the started program, so it is swapped just around the launch.
        // With an app mask of 077 and a user mask of 022, a file the browser asks to create as
        // 0666 comes out as 0644 rather than 0600. The mask belongs to the whole process, so it
        // goes back right after the call, whether the launch succeeded or not.
        const mode_t app_umask = ::umask(user_umask_);
        const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), launch, &err);
        ::umask(app_umask);
        g_object_unref(launch);
        if (launched) return {};
        // The text is copied before g_clear_error frees it.
        std::string message = err ? err->message : "no handler";
        g_clear_error(&err);
        return fail(message);
    }

    // May be called from any thread: GLib's sources can be added from outside the main loop, and
    // the task then runs on the thread that runs it. Nothing runs until run has entered the loop.
    void post_to_main(std::function<void()> task) override {
        // The source carries one untyped pointer, so the task moves to the heap and the destroy
        // callback deletes it once the source is gone, even if it was never run. Default priority
        // puts it ahead of GTK's redraw work, which has a lower one.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Removes the source after one run; continuing would call the same task again and
                // again.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Blocks until gtk_main_quit, which the window's destroy signal calls, so closing the window
    // is what ends it.
    result<void> run() override {
        gtk_main();
        return {};
    }

private:
    void note(const std::string& line) const {
        if (trace_) trace_(line);
    }

    WebKitWebContext* make_web_context();
    WebKitUserContentManager* make_content_manager();
    void make_view(WebKitWebContext* web_context, WebKitUserContentManager* content);
    void make_window();

    // The handlers are static because GObject signals call plain C functions; each one that needs
    // the shell gets it back from the last argument, which is the pointer given when the signal
    // was connected.
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    void show_gave_up();

    trace_sink trace_;
    // Replaced by the real value in make_web_context; until then open_uri would use this default.
    mode_t user_umask_ = 022;  // the mask the program started with, for programs it opens
    gtk::single_instance instance_;
    // A copy held for the whole run, since the handlers read its origin, policies and assets on
    // every request.
    app_context context_;
    bridge_listener listener_;
    // Null until make_window.
    GtkWidget* window_ = nullptr;
    // Not a reference of its own: the window's container holds the view, and show_gave_up takes an
    // extra one before removing it. The address of this field is also handed to the automation
    // code before the view exists.
    WebKitWebView* view_ = nullptr;
    // The last size noted by on_size_allocate; zero makes the first real size count as a change.
    int traced_width_ = 0;
    int traced_height_ = 0;
    page_restart_rule restart_rule_;
};

// The steps depend on each other: context_ and listener_ are read by everything below, the engine
// is prepared before the first data manager is made, and the window is built around a finished
// view. It returns before the page has started to load, so success means that the window is up and
// not that the page is. On a failed display nothing else has been created.
result<void> gtk_shell::create_window(const app_context& context, bridge_listener listener) {
    context_ = context;
    listener_ = std::move(listener);
    // Set before GTK starts, because GTK takes the window class, by which desktops match a window
    // to its launcher, from the program name.
    g_set_prgname(context_.app_id.c_str());
    g_set_application_name(context_.window.title.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    // Has to come before make_web_context, which creates the website data manager and with it the
    // engine's first use of these settings.
    gtk::prepare_engine();
    WebKitWebContext* web_context = make_web_context();
    WebKitUserContentManager* content = make_content_manager();
    make_view(web_context, content);
    // The view holds its own reference to the context from here on.
    g_object_unref(web_context);
    make_window();

    // The page loads once the window's documents are held to the app's origin.
    gchar* filters = g_build_filename(g_get_user_cache_dir(), context_.app_id.c_str(), "content-filters", nullptr);
    // The callback runs later from the main loop, when the filter has been compiled and stored. A
    // failure is noted and the page is loaded all the same, so the window does not stay blank; the
    // navigation policy and on_load_changed check the top page's address independently.
    gtk::install_window_origin_filter(content, context_.origin, filters, [this](const result<void>& added) {
        if (!added) note("window-filter-failed " + added.error_text());
        webkit_web_view_load_uri(view_, context_.entry_url.c_str());
    });
    g_free(filters);
    // Released once the filter call has taken its own reference and the view holds another.
    g_object_unref(content);
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return {};
}

// The engine's storage beside the app's data, the app's own scheme, automation on test starts.
WebKitWebContext* gtk_shell::make_web_context() {
    // The web engine's own storage (the page's local storage) lives beside the app's data.
    gchar* data_dir = g_build_filename(context_.data_dir.c_str(), "webview", nullptr);
    // The content filters of create_window are stored in a subfolder of this one, so making it
    // private here covers them too.
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), context_.app_id.c_str(), nullptr);
    // Both folders are the user's alone before the engine writes there, and so is everything the
    // engine's processes make inside them: they inherit this mask (programs opened from the app
    // get the user's own back, see open_uri).
    for (const char* dir : {data_dir, cache_dir})
        if (auto made = platform::make_private_directory(dir); !made) note("engine-folder " + made.error_text());
    // umask returns the mask it replaces, and that is the only record of the user's own. This must
    // run once: a second call would return 077 and keep that as the user's mask.
    user_umask_ = ::umask(077);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    // The context keeps the data manager alive, so the local reference can go right after.
    WebKitWebContext* web_context = gtk::new_web_context(data);
    g_object_unref(data);
#ifdef KORVEL_AUTOMATION
    // view_ is still null here, so its address is passed and the automation code can find the view
    // once make_view has filled it.
    if (context_.automation) gtk::allow_automation(web_context, context_.window.title, context_.version, &view_);
#endif
    // Done before any view exists, so the first load already finds its handler. The pointer to
    // this object has no destroy callback: the context does not own the shell.
    webkit_web_context_register_uri_scheme(web_context, scheme_name, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Lets the engine treat pages of this scheme like https ones, so features limited to secure
    // contexts are available and its addresses do not count as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme_name);
    // Without this the engine refuses cross-origin requests to the scheme outright instead of
    // applying the CORS rules, which matters because the app and the chat frame have different
    // origins.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_name);
    return web_context;
}

// The bridge: the page's script, the private world's script and its message handler.
WebKitUserContentManager* gtk_shell::make_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string pattern = context_.origin + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    // The message handler exists only in the private world; the page's world cannot see it.
    webkit_user_content_manager_register_script_message_handler_in_world(content, bridge_handler_name,
                                                                         context_.bridge_world.c_str());
    // The part after the colons is the handler's name, so on_script_message hears the messages of
    // this handler alone.
    g_signal_connect(content, (std::string("script-message-received::") + bridge_handler_name).c_str(),
                     G_CALLBACK(on_script_message), this);
    const std::string page_script = page_bridge_script();
    // The second argument is JavaScript source, not a call: the private script receives a function
    // that posts its text to the handler. The secret is built into this script's text, which runs
    // in the private world and not in the page's.
    const std::string private_script =
        private_bridge_script(context_.bridge_secret, std::string("(text) => window.webkit.messageHandlers.") +
                                                          bridge_handler_name + ".postMessage(text)");
    // Injected at document start, so the bridge is in place before the page's own scripts run, and
    // in the top frame only, so embedded frames do not get it. Both scripts need the same timing
    // and frame choice to find each other.
    WebKitUserScript* page = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    WebKitUserScript* hidden = webkit_user_script_new_for_world(
        private_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        context_.bridge_world.c_str(), allow, nullptr);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_content_manager_add_script(content, hidden);
    webkit_user_script_unref(page);
    webkit_user_script_unref(hidden);
    return content;
}

// The web view with its navigation policy, engine settings and signals.
void gtk_shell::make_view(WebKitWebContext* web_context, WebKitUserContentManager* content) {
    // Built through g_object_new because these three properties can be set at construction only.
    // The new view has a floating reference, which the window takes over when make_window adds it.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                         content, "is-controlled-by-automation", context_.automation, nullptr));
    // Every navigation, new window and response of this view is judged against these three
    // origins. Links that belong outside come back through open_uri, which also restores the
    // user's file mask.
    gtk::install_web_view_policy(view_, web_context,
                                 {{context_.origin, context_.frame_origin, context_.widget_origin},
                                  [this](const std::string& line) { note(line); },
                                  [this](const std::string& uri) { return open_uri(uri); }});
    // The settings object belongs to the view and is not released here. The switches below come
    // after apply_engine_settings so that they have the last word.
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    gtk::apply_engine_settings(settings);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Keeps scripts from opening windows without a user's click; requests that do arise still pass
    // through the navigation policy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Test builds read the page's console lines from standard output.
    if (trace_) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

// The top-level window around the view: title, sizes, icon.
void gtk_shell::make_window() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_widget_set_name(window_, context_.window.label.c_str());
    gtk_window_set_title(window, context_.window.title.c_str());
    gtk_window_set_default_size(window, context_.window.width, context_.window.height);
    // Only the minimum size is filled in, and the GDK_HINT_MIN_SIZE flag tells GTK to ignore the
    // other, zeroed fields.
    GdkGeometry hints{};
    hints.min_width = context_.window.min_width;
    hints.min_height = context_.window.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_decorated(window, TRUE);
    // A picture that cannot be decoded just leaves the window without an icon. The loader has to
    // be closed before its pixbuf is complete, and the pixbuf belongs to the loader, so the window
    // takes its reference before the loader is released.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader) {
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(context_.icon_png.data()),
                                    context_.icon_png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr))
            gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Ends gtk_main, and so lets run return.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    g_signal_connect(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
}

// Every permission is denied, except desktop notifications for the app's own page: the engine
// refuses the request to any frame whose origin differs from the top page's, and the top page
// stays on the app's origin (foreign links open outside, see web_view_policy.cpp).
gboolean gtk_shell::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    const gchar* uri = webkit_web_view_get_uri(view);
    // The address tested is the top page's, not that of the asking frame. All three conditions are
    // needed: a notification request without an address, or any other kind of permission on the
    // app's own page, falls through to the denial.
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri && is_app_url(uri, self->context_.origin)) {
        webkit_permission_request_allow(request);
        self->note(std::string("permission-allowed ") + G_OBJECT_TYPE_NAME(request));
        return TRUE;
    }
    webkit_permission_request_deny(request);
    self->note(std::string("permission-denied ") + G_OBJECT_TYPE_NAME(request));
    // TRUE marks the request as answered, so the engine does not decide a second time.
    return TRUE;
}

// The engine shows the notification; a click on it brings the window to the front (the page's
// own click handler then opens its tab).
gboolean gtk_shell::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
    // Connected for each notification separately, with the shell as data, since the signal comes
    // from the notification and not from the view.
    g_signal_connect(notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer shell) {
                         static_cast<gtk_shell*>(shell)->present_window();
                     }),
                     self);
    // FALSE leaves the signal unhandled, and that is what makes the engine show the notification
    // itself; TRUE would suppress it.
    return FALSE;
}

// Answers each request for the app's scheme from the asset table in memory. Each path finishes the
// request exactly once, with an error or with a response, because an unfinished one would leave
// the page waiting.
void gtk_shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    // The chat frame's origin serves its own files and faces, under their own policy.
    const bool chat = is_chat_frame_url(uri);
    // An address must belong to the chat frame or to the app's origin, and the asset table must be
    // there in both cases: a chat address without assets is refused as well.
    if ((!chat && !is_app_url(uri, self->context_.origin)) || !self->context_.assets) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an app address");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The app's assets are looked up by path alone, so a query string has no effect on them, while
    // the chat frame's lookup gets the whole address.
    auto served = chat ? serve_chat_frame(*self->context_.assets, uri)
                       : serve_asset(*self->context_.assets, webkit_uri_scheme_request_get_path(request));
    if (!served) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.error_text().c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    self->note("asset " + std::string(webkit_uri_scheme_request_get_path(request)) + " -> " + served->key);
    // The bytes are not copied: GBytes points into this string and deletes it when the last
    // reference goes, which may be after this function returns, as the stream holds one. Only the
    // body is moved out, so key and content_type of served stay usable.
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    // Each document gets the policy of its own origin, so the chat frame is not bound by the app
    // page's rules or the other way round.
    const std::string& csp = chat ? self->context_.frame_csp : self->context_.csp;
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    // Stops the engine from guessing a type from the content, so the asset's content type has to
    // be right or scripts and styles are rejected.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, which is why they are not released below with
    // the other objects.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Acts on two of the load events. At commit the address is final, redirects included, so it is the
// moment to check the top page. The entry address must itself lie on the app's origin: the load
// started here comes through this handler again and would otherwise be refused without end.
void gtk_shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    const char* raw = webkit_web_view_get_uri(view);
    const std::string uri = raw ? raw : "";
    if (event == WEBKIT_LOAD_COMMITTED && !is_app_url(uri, self->context_.origin)) {
        // The top frame never shows another origin: back to the app.
        self->note("navigation-refused " + uri);
        webkit_web_view_load_uri(view, self->context_.entry_url.c_str());
        return;
    }
    if (event == WEBKIT_LOAD_FINISHED) self->note("page-loaded " + uri);
}

// The session lives in the host, so a fresh page is signed in as before. A process that ends
// again soon after a restart would only end again: the window says so instead of looping.
void gtk_shell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    const std::string why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory-limit"
                            : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? "by-api"
                                                                               : "crashed";
    // An end asked for through the API is deliberate, so it is noted without a reload and without
    // consulting the restart rule.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        self->note("web-process-ended " + why);
        return;
    }
    // The steady clock keeps the measured gap right when the system's time is changed.
    if (!self->restart_rule_.should_restart(std::chrono::steady_clock::now())) {
        self->note("web-process-ended " + why + " gave-up");
        self->show_gave_up();
        return;
    }
    self->note("web-process-ended " + why + " reloading");
    // Loading an address makes the engine start a new web process for the same view, so the
    // signals, scripts and policy attached to it stay in force.
    webkit_web_view_load_uri(view, restarted_entry_url(self->context_.entry_url).c_str());
}

// The dead view leaves the window (kept alive for the code that still names it) for a message.
void gtk_shell::show_gave_up() {
    GtkWidget* view = GTK_WIDGET(view_);
    // Does nothing when the view has already been taken out, so a second call adds no second
    // message.
    if (gtk_widget_get_parent(view) != window_) return;
    // Removing the view drops the window's reference, which could be the last; on_script_message
    // and others still use view_.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(window_), view);
    GtkWidget* label = gtk_label_new(std::string(page_restart_gave_up_text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_widget_set_margin_start(label, 24);
    gtk_widget_set_margin_end(label, 24);
    // A GTK window holds a single child, so the view has to be out before the label goes in.
    gtk_container_add(GTK_CONTAINER(window_), label);
    // The label came after gtk_widget_show_all and would stay hidden without this.
    gtk_widget_show(label);
}

// Passes text from the private world to the listener together with the top page's current address,
// which is empty when the view has none. It does not judge the message; that is left to the
// listener.
void gtk_shell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    JSCValue* value = webkit_javascript_result_get_js_value(js);
    // Checked first because the conversion below accepts any value: the number 5 would arrive as
    // the text "5".
    if (!jsc_value_is_string(value)) {
        self->note("bridge-refused message is not text");
        return;
    }
    gchar* text = jsc_value_to_string(value);
    const char* uri = webkit_web_view_get_uri(self->view_);
    std::string message = text;
    g_free(text);
    self->listener_(std::move(message), uri ? uri : "");
}

// GTK sends this signal on many layout passes, so a size is noted when it differs from the last
// one. Starting from 0x0, a window of 1200x800 is noted once, and further passes at that size are
// silent.
void gtk_shell::on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer self_ptr) {
    auto* self = static_cast<gtk_shell*>(self_ptr);
    int width = 0;
    int height = 0;
    // Asks for the window's logical size, as the allocation can include the shadow and title bar
    // that GTK draws itself.
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width == self->traced_width_ && height == self->traced_height_) return;
    self->traced_width_ = width;
    self->traced_height_ = height;
    self->note("window-size " + std::to_string(width) + "x" + std::to_string(height));
}

// Returns at once; the reply comes later from the main loop. It gets no value when the user
// cancels, and the list of chosen paths when the user accepts.
void gtk_shell::open_file_dialog(const dialog_options& options, dialog_reply reply) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.directory ? "选择文件夹" : "选择文件", GTK_WINDOW(window_),
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // File patterns are case-sensitive, so each extension is added twice: "png" gives
            // *.png and *.PNG. Extensions are expected without a dot. The ASCII functions change A
            // to Z only and do not depend on the locale, so the bytes of other UTF-8 letters pass
            // unchanged.
            std::string lower;
            std::string upper;
            for (char c : ext) {
                lower.push_back(static_cast<char>(g_ascii_tolower(c)));
                upper.push_back(static_cast<char>(g_ascii_toupper(c)));
            }
            gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
            gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
        }
        // The chooser takes over the filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    // The reply must live until the user answers, so it is tied to the chooser and deleted with
    // it.
    auto* pending = new dialog_reply(std::move(reply));
    g_object_set_data_full(G_OBJECT(chooser), "korvel-reply", pending,
                           [](gpointer p) { delete static_cast<dialog_reply*>(p); });
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                         auto* done = static_cast<dialog_reply*>(g_object_get_data(G_OBJECT(dialog), "korvel-reply"));
                         std::optional<std::vector<std::string>> paths;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             paths.emplace();
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                             // GTK hands over both the list and each name in it: every name is
                             // freed once copied, then the list itself.
                             for (GSList* it = files; it; it = it->next) {
                                 paths->emplace_back(static_cast<char*>(it->data));
                                 g_free(it->data);
                             }
                             g_slist_free(files);
                         }
                         (*done)(std::move(paths));
                         // Releases the reference from the dialog's creation, which nothing else
                         // gives back, and with it the stored reply. It therefore has to follow
                         // the call to the reply.
                         g_object_unref(dialog);
                     }),
                     nullptr);
    note("dialog-open");
    // Shows the dialog without waiting for it, so the main loop keeps serving the page.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// The one way to get this backend from outside, as the class itself is local to this source.
std::unique_ptr<shell_backend> make_shell_backend(trace_sink trace) {
    return std::make_unique<gtk_shell>(std::move(trace));
}

}  // namespace korvel::shell
