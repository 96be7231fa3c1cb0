#include "gtk_webkit/engine_options.h"

#include <string>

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

}  // namespace

engine_options read_engine_options() {
    engine_options options;
    const char* raw = g_getenv("KORVEL_ENGINE_OPTIONS");
    if (!raw) return options;
    gchar** names = g_strsplit(raw, ",", -1);
    for (gchar** it = names; *it; ++it) {
        const std::string name = g_strstrip(*it);
        if (name == "browser-cache") options.document_viewer_cache = false;
        else if (name == "gpu-always") options.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        else if (name == "gpu-never") options.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        else if (name == "no-memory-pressure") options.memory_pressure = false;
        else if (name == "page-features") options.page_features_off = false;
    }
    g_strfreev(names);
    return options;
}

void apply_before_data_manager(const engine_options& options) {
    if (!options.memory_pressure) return;
    WebKitMemoryPressureSettings* settings = pressure_settings(64);
    webkit_website_data_manager_set_memory_pressure_settings(settings);
    webkit_memory_pressure_settings_free(settings);
}

WebKitWebContext* new_web_context(const engine_options& options, WebKitWebsiteDataManager* data) {
    WebKitMemoryPressureSettings* pressure = options.memory_pressure ? pressure_settings(192) : nullptr;
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
    if (pressure) webkit_memory_pressure_settings_free(pressure);
    if (options.document_viewer_cache) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void apply_to_settings(const engine_options& options, WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, options.acceleration);
    if (options.page_features_off) {
        webkit_settings_set_enable_webgl(settings, FALSE);
        webkit_settings_set_enable_webaudio(settings, FALSE);
        webkit_settings_set_enable_media(settings, FALSE);
        webkit_settings_set_enable_mediasource(settings, FALSE);
        webkit_settings_set_enable_media_stream(settings, FALSE);
        webkit_settings_set_enable_encrypted_media(settings, FALSE);
        webkit_settings_set_enable_webrtc(settings, FALSE);
    }
}

}  // namespace korvel::shell::gtk
