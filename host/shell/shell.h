#pragma once
// The native shell seen from the portable host: one window with a web view, the bridge
// into the page, the file-open dialog, the opener and the single-instance handshake.
// A toolkit backend (gtk_webkit/) implements it; nothing here names a toolkit.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/asset_table.h"

namespace korvel::shell {

struct window_config {
    std::string label = "main";
    std::string title = "Korvel";
    int width = 420;
    int height = 820;
    int min_width = 360;
    int min_height = 640;
};

// Everything the window needs, built once at start-up.
struct app_context {
    window_config window;
    std::string app_id;         // names the per-user folders and the single-instance channel
    std::string origin;         // the page's own origin (shell/origins.h) or the dev server
    std::string entry_url;      // origin + "/index.html"
    std::string csp;            // sent with every embedded asset
    std::string frame_origin;   // the chat frame's origin, the only one the page may frame
    std::string widget_origin;  // the chat widget's origin, for the frames it makes; may be empty
    std::string frame_csp;      // sent with the chat frame's files
    std::string bridge_secret;  // per launch; only the private script world knows it
    std::string bridge_world;   // name of that world
    const asset_table* assets = nullptr;
    std::string icon_png;
    std::string version;      // the product's, told to automation sessions
    std::string data_dir;     // the per-user data folder, already owner-only
    bool automation = false;  // test starts only: WebDriver may drive the view
};

struct file_filter {
    std::string name;
    std::vector<std::string> extensions;  // without dot
};

struct dialog_options {
    bool multiple = false;
    bool directory = false;
    std::vector<file_filter> filters;
};

// Paths chosen, or nothing when the user cancelled.
using dialog_reply = std::function<void(std::optional<std::vector<std::string>>)>;

// Raw bridge message from the private world, with the web view's URI at that moment.
using bridge_listener = std::function<void(std::string message, std::string page_uri)>;

using trace_sink = std::function<void(std::string_view)>;

class shell_backend {
public:
    virtual ~shell_backend() = default;

    // True when another copy runs: the request was handed to it and this copy must exit.
    // Otherwise this copy now answers later starts by calling `on_second_launch`.
    virtual result<bool> hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args,
                                             std::function<void()> on_second_launch) = 0;
    virtual result<void> create_window(const app_context& context, bridge_listener listener) = 0;
    // Shows, restores and focuses the window, each step's failure ignored.
    virtual void present_window() = 0;
    // Runs `script` in the bridge's private world of the top frame; main thread only.
    virtual void eval_in_bridge_world(const std::string& script) = 0;
    // Hands a call's reply (its JSON text) to the page's bridge; main thread only. By default
    // through eval_in_bridge_world; a backend whose engine can post it as a message does.
    virtual void post_bridge_reply(const std::string& reply_text);
    // An order status notification from the page. WebKitGTK shows the page's notifications
    // itself, so by default there is nothing to do.
    virtual void show_notification(const std::string& title, const std::string& body) {
        (void)title;
        (void)body;
    }
    virtual void open_file_dialog(const dialog_options& options, dialog_reply reply) = 0;
    // Hands the address to the system's default handler.
    virtual result<void> open_uri(const std::string& uri) = 0;
    // Queues `task` on the main thread; callable from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;
    // Runs the event loop until the window is closed.
    virtual result<void> run() = 0;
};

std::unique_ptr<shell_backend> make_shell_backend(trace_sink trace);

}  // namespace korvel::shell
