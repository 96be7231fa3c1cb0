#include "web_view.h"

#include <regex>
#include <stdexcept>

#include "event_args.h"
#include "text.h"

namespace korvel::standin {

namespace {

// The filter's wildcard match: '*' stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    char chunk[16384];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.append(chunk, got);
    return bytes;
}

std::string base64(std::string_view bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {digits[n >> 18], digits[(n >> 12) & 63]};
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// "Name: value" lines → {lower-case name: value}; a repeated name keeps every value, joined.
nlohmann::json parse_headers(std::string_view text) {
    nlohmann::json headers = nlohmann::json::object();
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (headers.contains(name)) {
            headers[name] = headers[name].get<std::string>() + ", " + std::string(value);
        } else {
            headers[name] = std::string(value);
        }
    }
    return headers;
}

HWND root_of(HWND window) { return window ? GetAncestor(window, GA_ROOT) : nullptr; }

}  // namespace

nlohmann::json settings::state() const {
    return {{"script", values_[0]},       {"web_messages", values_[1]}, {"script_dialogs", values_[2]},
            {"status_bar", values_[3]},   {"dev_tools", values_[4]},    {"context_menus", values_[5]},
            {"host_objects", values_[6]}, {"zoom_control", values_[7]}, {"error_page", values_[8]}};
}

nlohmann::json web_view::setup() {
    nlohmann::json filters = nlohmann::json::array();
    for (const auto& [uri, context] : filters_) filters.push_back({{"uri", uri}, {"context", context}});
    return {{"settings", settings_->state()},
            {"filters", filters},
            {"scripts", scripts_.size()},
            {"host_objects", host_objects_},
            {"folder_mappings", folder_mappings_},
            {"handlers",
             {{"navigation_starting", !navigation_starting_.empty()},
              {"web_message_received", !web_message_received_.empty()},
              {"new_window_requested", !new_window_requested_.empty()},
              {"permission_requested", !permission_requested_.empty()},
              {"web_resource_requested", !web_resource_requested_.empty()},
              {"download_starting", !download_starting_.empty()},
              {"process_failed", !process_failed_.empty()}}}};
}

bool web_view::filtered(const std::string& uri) const {
    for (const auto& [pattern, context] : filters_)
        if (wildcard_match(pattern, uri)) return true;
    return false;
}

bool web_view::navigation_starting(const std::string& uri, bool user_initiated) {
    auto args = make_com<navigation_starting_args>(uri, user_initiated);
    navigation_starting_.raise(this, args.get());
    if (!args->cancelled()) source_ = uri;
    return args->cancelled();
}

bool web_view::frame_navigation_starting(const std::string& uri) {
    auto args = make_com<navigation_starting_args>(uri, false);
    frame_navigation_starting_.raise(this, args.get());
    return args->cancelled();
}

void web_view::navigation_completed(bool success) {
    auto args = make_com<navigation_completed_args>(success);
    navigation_completed_.raise(this, args.get());
}

nlohmann::json web_view::request(const std::string& uri, const std::string& fault) {
    // Outside every filter the engine would go to the network.
    if (!filtered(uri)) return {{"filtered", false}};
    if (fault != "" && fault != "request" && fault != "response") throw std::runtime_error("unknown fault " + fault);
    auto args = make_com<web_resource_requested_args>(uri, fault == "request");
    response_fault_ = fault == "response";
    web_resource_requested_.raise(this, args.get());
    response_fault_ = false;
    const auto* answer = args->answer();
    // A filtered request the handler leaves without a response goes on to the network
    // (the engine's documented behaviour, docs/windows.md); for this program that is a fault.
    if (!answer) throw std::runtime_error("no response to a filtered request: the engine fetched " + uri);
    const auto body = read_stream(answer->content.get());
    return {{"filtered", true},
            {"answered", true},
            {"status", answer->status},
            {"reason", answer->reason},
            {"headers", parse_headers(answer->headers)},
            {"body_base64", base64(body)}};
}

std::optional<std::string> web_view::bridge_secret() {
    const std::regex pattern(options_.secret_pattern);
    for (const auto& script : scripts_) {
        std::smatch found;
        if (std::regex_search(script, found, pattern) && found.size() > 1) return found[1].str();
    }
    return std::nullopt;
}

std::string web_view::bridge_message(const nlohmann::json& call, const std::string& id, const std::string& secret) {
    const nlohmann::json inner{
        {"id", id}, {"cmd", call.at("cmd")}, {"args", call.value("args", nlohmann::json::object())}};
    return nlohmann::json{{"secret", secret}, {"kind", "call"}, {"call", inner.dump()}}.dump();
}

void web_view::post_web_message(const std::string& source, const std::string& text) {
    auto args = make_com<web_message_args>(source, text);
    web_message_received_.raise(this, args.get());
}

void web_view::record_posted(const std::string& text, bool as_json) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    // A reply may come as JSON text inside a string.
    if (!as_json || (value.is_string() && !value.get<std::string>().empty())) {
        const auto inner = nlohmann::json::parse(as_json ? value.get<std::string>() : text, nullptr, false);
        if (!inner.is_discarded()) value = inner;
    }
    posted_.push_back(value.is_discarded() ? nlohmann::json(text) : value);
}

nlohmann::json web_view::new_window(const std::string& uri) {
    auto args = make_com<new_window_args>(uri);
    new_window_requested_.raise(this, args.get());
    return args->answer();
}

nlohmann::json web_view::permission(const std::string& uri, int kind) {
    auto args = make_com<permission_args>(uri, kind);
    permission_requested_.raise(this, args.get());
    return args->answer();
}

nlohmann::json web_view::download(const std::string& uri) {
    (void)uri;
    auto args = make_com<download_args>();
    download_starting_.raise(this, args.get());
    return args->answer();
}

nlohmann::json web_view::crash() {
    const int before = reloads_;
    auto args = make_com<process_failed_args>();
    process_failed_.raise(this, args.get());
    return {{"reloads", reloads_ - before}};
}

void web_view::minimize() { ShowWindow(root_of(parent_), SW_MINIMIZE); }

nlohmann::json web_view::window_state() {
    const HWND root = root_of(parent_);
    return {{"exists", root != nullptr && IsWindow(root) != FALSE},
            {"iconic", IsIconic(root) != FALSE},
            {"visible", IsWindowVisible(root) != FALSE},
            {"foreground", GetForegroundWindow() == root}};
}

void web_view::close() { PostMessageW(root_of(parent_), WM_CLOSE, 0, 0); }

HRESULT web_view::get_Settings(w::ICoreWebView2Settings** out) {
    if (!out) return E_POINTER;
    *out = copy_out(settings_);
    return S_OK;
}

HRESULT web_view::get_Source(LPWSTR* uri) { return out_text(source_, uri); }

HRESULT web_view::Navigate(LPCWSTR uri) {
    if (!uri) return E_INVALIDARG;
    navigated_ = utf8_of(uri);
    return S_OK;
}

HRESULT web_view::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, w::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (!script) return E_INVALIDARG;
    scripts_.push_back(utf8_of(script));
    if (handler) handler->Invoke(S_OK, wide_of(std::to_string(scripts_.size())).c_str());
    return S_OK;
}

HRESULT web_view::ExecuteScript(LPCWSTR, IUnknown*) {
    ++executed_scripts_;
    return S_OK;
}

HRESULT web_view::Reload() {
    ++reloads_;
    return S_OK;
}

HRESULT web_view::PostWebMessageAsJson(LPCWSTR json) {
    if (!json) return E_INVALIDARG;
    record_posted(utf8_of(json), true);
    return S_OK;
}

HRESULT web_view::PostWebMessageAsString(LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    record_posted(utf8_of(text), false);
    return S_OK;
}

HRESULT web_view::get_BrowserProcessId(UINT32* id) {
    if (!id) return E_POINTER;
    *id = GetCurrentProcessId();
    return S_OK;
}

HRESULT web_view::get_DocumentTitle(LPWSTR* title) { return out_text("Korvel", title); }

HRESULT web_view::AddHostObjectToScript(LPCWSTR name, VARIANT*) {
    host_objects_.push_back(utf8_of(name));
    return S_OK;
}

HRESULT web_view::AddWebResourceRequestedFilter(LPCWSTR uri, w::web_resource_context context) {
    if (!uri) return E_INVALIDARG;
    filters_.emplace_back(utf8_of(uri), static_cast<int>(context));
    return S_OK;
}

HRESULT web_view::RemoveWebResourceRequestedFilter(LPCWSTR uri, w::web_resource_context context) {
    const auto name = utf8_of(uri);
    std::erase_if(filters_, [&](const auto& filter) { return filter.first == name && filter.second == context; });
    return S_OK;
}

HRESULT web_view::SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR, int) {
    folder_mappings_.push_back(utf8_of(host));
    return S_OK;
}

}  // namespace korvel::standin
