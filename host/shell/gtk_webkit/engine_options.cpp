#include "gtk_webkit/engine_options.h"

#include <string_view>

namespace korvel::shell::gtk {

namespace {

WebKitMemoryPressureSettings* pressure_settings(guint limit_mib) {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.3);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
    webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
    return settings;
}

bool gpu_compositing() {
    const char* choice = g_getenv("KORVEL_HARDWARE_ACCELERATION");
    return choice && std::string_view(choice) == "1";
}

}  // namespace

void prepare_engine() {
    // The web process inherits this: JavaScript runs in the interpreter, without the JIT's code
    // pools (about 8 MiB less PSS at the sign-in page, same start-up time). The page's animations
    // are CSS, not script. JSC_useJIT=1 in the environment keeps the JIT.
    g_setenv("JSC_useJIT", "0", FALSE);
    WebKitMemoryPressureSettings* settings = pressure_settings(64);
    webkit_website_data_manager_set_memory_pressure_settings(settings);
    webkit_memory_pressure_settings_free(settings);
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
