#pragma once
// The web engine set up for one app page instead of a browser: no GPU compositing (the GL
// stack holds more memory than the page), the document-viewer cache model (no back/forward,
// dead-resource or disk caches), early release of memory in the web and network processes, and
// no WebGL, WebAudio or media, which the page never uses.
// KORVEL_HARDWARE_ACCELERATION=1 keeps the engine's default instead: always composited on the GPU.
#include <webkit2/webkit2.h>

namespace korvel::shell::gtk {

// Before the first website data manager exists: no remote inspector variable (WEBKIT_INSPECTOR_*)
// outside builds that accept automation, the network process's memory settings,
// JavaScript without the JIT in the web process (JSC_useJIT=1 keeps it), no DMA-BUF renderer
// while drawing on the CPU, and the system's malloc in the engine's child processes
// (KORVEL_ENGINE_ALLOCATOR=1 keeps the engine's own).
void prepare_engine();
// For programs started outside the app (the browser for a link): without the variables
// prepare_engine set for the engine, so a browser built on the same engine keeps its JIT.
GAppLaunchContext* new_outside_launch_context();
// The web context, with the web process's memory settings and the cache model.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data);
void apply_engine_settings(WebKitSettings* settings);

}  // namespace korvel::shell::gtk
