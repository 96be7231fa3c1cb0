#pragma once
// The installed WebView2 runtime, found by runtime_discovery's rules on this machine's registry
// and disk, with its environment-creation export loaded.
#include "core/result.h"
#include "win32_webview2/runtime_discovery.h"
#include "win32_webview2/webview2_api.h"

namespace korvel::shell::win32 {

struct loaded_runtime {
    runtime_location location;
    create_environment_fn create_environment = nullptr;
};

// Fails with the reason when no usable runtime is installed or its library does not load.
result<loaded_runtime> load_webview2_runtime();

}  // namespace korvel::shell::win32
