#pragma once
// Service settings: fixed at build time (generated from config/service.json);
// tools such as the bridge server may load another file of the same format.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace korvel {

struct service_settings {
    std::string origin;          // https origin, no path, no trailing slash
    std::string bare_domain;     // the service's own domain, not the origin host's parent
    std::string www_host;        // "www." + bare_domain
    std::string referral_name;   // "rid"
    std::string referral_value;  // "03593"
    std::string chat_widget_url;
    std::string extra_ca_pem;  // PEM text of an extra trusted root, empty when none
};

// The settings this program was built with.
const service_settings& build_settings();

// Reads a settings file; "extraCaFile" is resolved relative to the file's folder.
result<service_settings> load_settings_file(const std::filesystem::path& file);

}  // namespace korvel
