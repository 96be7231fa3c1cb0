#include "core/settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/build_settings_generated.h"

namespace korvel {

const service_settings& build_settings() {
    static const service_settings settings{
        generated::origin,         generated::bare_domain,     generated::www_host,     generated::referral_name,
        generated::referral_value, generated::chat_widget_url, generated::extra_ca_pem,
    };
    return settings;
}

namespace {

result<std::string> read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

result<service_settings> load_settings_file(const std::filesystem::path& file) {
    auto text = read_text(file);
    if (!text) return std::move(text).take_error();
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("settings file is not a JSON object");
    auto field = [&](const char* name) -> std::string {
        auto it = json.find(name);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string{};
    };
    service_settings settings;
    settings.origin = field("origin");
    settings.bare_domain = field("bareDomain");
    settings.www_host = field("wwwHost");
    settings.chat_widget_url = field("chatWidgetUrl");
    if (auto referral = json.find("referral"); referral != json.end() && referral->is_object()) {
        settings.referral_name = referral->value("name", "");
        settings.referral_value = referral->value("value", "");
    }
    if (settings.origin.empty() || settings.bare_domain.empty() || settings.www_host.empty() ||
        settings.referral_name.empty())
        return fail("settings file lacks origin, bareDomain, wwwHost or referral");
    if (auto ca = field("extraCaFile"); !ca.empty()) {
        auto pem = read_text(file.parent_path() / ca);
        if (!pem) return std::move(pem).take_error();
        settings.extra_ca_pem = std::move(*pem);
    }
    return settings;
}

}  // namespace korvel
