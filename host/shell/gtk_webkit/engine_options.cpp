#include "gtk_webkit/engine_options.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell::gtk {

namespace {

WebKitMemoryPressureSettings* pressure_settings(guint limit_mib) {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.3);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
    // Each check reads the whole of /proc/self/smaps: once a second cost the idle network process
    // about 0.35 % of a core, more than the rest of a minimised app together.
    webkit_memory_pressure_settings_set_poll_interval(settings, 10.0);
    return settings;
}

bool switched_on(const char* name) {
    const char* choice = g_getenv(name);
    return choice && std::string_view(choice) == "1";
}

bool gpu_compositing() { return switched_on("KORVEL_HARDWARE_ACCELERATION"); }

// The variables set here for the engine's processes, not the ones the user set.
std::vector<std::string>& engine_variables() {
    static std::vector<std::string> names;
    return names;
}

void set_for_engine(const char* name, const char* value) {
    if (g_getenv(name)) return;
    g_setenv(name, value, TRUE);
    engine_variables().emplace_back(name);
}

// WebKitWebDriver reaches the program through the engine's inspector server, so only a build
// that accepts automation keeps the variables that open one.
void drop_remote_control_variables() {
#ifndef KORVEL_AUTOMATION
    gchar** names = g_listenv();
    for (gchar** name = names; *name; ++name)
        if (g_str_has_prefix(*name, "WEBKIT_INSPECTOR")) g_unsetenv(*name);
    g_strfreev(names);
#endif
}

}  // namespace

void prepare_engine() {
    // A remote inspector listens on TCP without credentials: any local program could run
    // script in the page and call the bridge.
    drop_remote_control_variables();
    // The web process inherits this: JavaScript runs in the interpreter, without the JIT's code
    // pools (about 8 MiB less PSS at the sign-in page, same start-up time). The page's animations
    // are CSS, not script. JSC_useJIT=1 in the environment keeps the JIT.
    set_for_engine("JSC_useJIT", "0");
    // Drawing on the CPU needs no DMA-BUF buffers between the processes: without that renderer
    // the UI process skips its GL setup before the web process starts (about 5 MiB less PSS,
    // and the first host call comes sooner; the window looks the same).
    if (!gpu_compositing()) set_for_engine("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // The web and network processes allocate with the system's malloc instead of the engine's
    // own heaps, which keep more pages for reuse (about 3 MiB less PSS, same start-up time).
    // The engine takes any value of Malloc as this choice, so the switch back is our own:
    // KORVEL_ENGINE_ALLOCATOR=1.
    if (!switched_on("KORVEL_ENGINE_ALLOCATOR")) set_for_engine("Malloc", "1");
    WebKitMemoryPressureSettings* settings = pressure_settings(64);
    webkit_website_data_manager_set_memory_pressure_settings(settings);
    webkit_memory_pressure_settings_free(settings);
}

GAppLaunchContext* new_outside_launch_context() {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const std::string& name : engine_variables()) g_app_launch_context_unsetenv(context, name.c_str());
    return context;
}

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
    WebKitMemoryPressureSettings* pressure = pressure_settings(192);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void apply_engine_settings(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, gpu_compositing()
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
}

}  // namespace korvel::shell::gtk
