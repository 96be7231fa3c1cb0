#include "shell/app.h"

#include <cstdio>
#include <optional>

#include "platform/data_dir.h"
#include "platform/private_file.h"
#include "platform/thread.h"
#include "shell/bridge_protocol.h"
#include "shell/bridge_router.h"
#include "shell/chat_frame.h"
#include "shell/content_security_policy.h"
#include "shell/origins.h"

namespace korvel::shell {

namespace {

int fatal(const std::string& message, int code = 1) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}

}  // namespace

result<app_context> create_app_context(const service_settings& settings, const asset_table& assets,
                                       std::string_view icon_png, const std::string& dev_url) {
    if (dev_url.empty() && !find_asset(assets, "index.html")) return fail("the embedded assets have no index.html");
    if (icon_png.empty()) return fail("the window icon is missing");
    app_context context;
    context.app_id = std::string(app_identifier);
    context.origin = dev_url.empty() ? std::string(app_origin_url) : dev_url;
    context.entry_url = context.origin + "/index.html";
    context.csp = content_security_policy(settings);
    context.frame_origin = std::string(chat_frame_origin_url);
    context.widget_origin = chat_widget_origin(settings);
    context.frame_csp = chat_frame_security_policy(settings);
    context.bridge_secret = make_bridge_secret();
    context.bridge_world = "korvel-bridge";
    context.assets = &assets;
    context.icon_png = std::string(icon_png);
    context.version = KORVEL_VERSION;
    return context;
}

int run_app(const app_options& options) {
    // 1. The builder: the backend and what gets registered on it.
    auto backend = make_shell_backend(options.trace);
    auto chosen = std::make_shared<chosen_files>();
    std::optional<bridge_router> router;

    // 2. Single instance: a later start shows, restores and focuses this window.
    auto on_second_launch = [&backend, &options] {
        if (options.trace) options.trace("second-launch");
        backend->present_window();
    };
    // 3.-6. The file dialog, the opener with its link interception and the host commands
    // are served by the bridge router, made once the context names the origin and the
    // secret; the start-up hook (options.startup_hook) runs once the window exists.

    // 7. The context, on its own thread with an 8 MiB stack.
    std::optional<result<app_context>> context;
    auto spawned = platform::run_on_thread_with_stack(context_stack_bytes, [&] {
        context = create_app_context(*options.settings, embedded_assets(), embedded_icon_png(), options.dev_url);
    });
    if (!spawned) return fatal("unable to create thread with 8MiB stack");
    if (!context || !*context)
        return fatal("error while creating the generated application context: " +
                         (context ? context->error_text() : std::string("no context")),
                     101);
    app_context& ctx = context->value();
    if (!options.entry_query.empty()) ctx.entry_url += "?" + options.entry_query;
    ctx.automation = options.automation;

    // 8. Build and run: a second copy hands over and ends here.
    auto listening = backend->hand_over_or_listen(ctx.app_id, options.args, on_second_launch);
    if (!listening) return fatal("error while running the application: " + listening.error_text());
    if (listening.value()) return 0;

    // The data folder is owner-only before the web view or the session writes into it.
    auto data_dir = platform::app_data_dir(ctx.app_id);
    if (!data_dir) return fatal(data_dir.error_text());
    if (auto made = platform::make_private_directory(*data_dir); !made && options.trace)
        options.trace("data-folder " + made.error_text());
    ctx.data_dir = data_dir->string();

    router.emplace(*backend, *chosen, ctx.origin, ctx.bridge_secret, options.trace);
    auto window = backend->create_window(
        ctx, [&router](const std::string& message, const std::string& uri) { router->on_message(message, uri); });
    if (!window) return fatal("error while running the application: " + window.error_text());

    auto commands = options.startup_hook(chosen, *data_dir);
    if (!commands) return fatal(commands.error_text());
    router->set_dispatcher(std::move(commands).value());

    auto ran = backend->run();
    if (!ran) return fatal("error while running the application: " + ran.error_text());
    return 0;
}

}  // namespace korvel::shell
