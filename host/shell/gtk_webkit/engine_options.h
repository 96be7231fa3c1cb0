#pragma once
// The web engine tuned for one app page instead of a browser: smaller caches, no GPU
// compositing unless a page asks for it, no media, WebGL or WebAudio, and early release of
// memory in the web and network processes.
#include <webkit2/webkit2.h>

namespace korvel::shell::gtk {

struct engine_options {
    bool document_viewer_cache = true;
    WebKitHardwareAccelerationPolicy acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    bool memory_pressure = true;
    bool page_features_off = true;  // WebGL, WebAudio, media
};

// The options of this start: KORVEL_ENGINE_OPTIONS lists choices to change.
engine_options read_engine_options();

// Before the first website data manager exists: memory settings of the network process.
void apply_before_data_manager(const engine_options& options);
// Creates the web context with the web process's memory settings.
WebKitWebContext* new_web_context(const engine_options& options, WebKitWebsiteDataManager* data);
void apply_to_settings(const engine_options& options, WebKitSettings* settings);

}  // namespace korvel::shell::gtk
