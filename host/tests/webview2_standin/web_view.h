#pragma once
// The stand-in's web view: it keeps what the program set up (handlers, filters, scripts,
// settings) and plays the engine's side of each event for the script runner.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "com_object.h"
#include "script_runner.h"
#include "win32_webview2/webview2_api.h"

namespace korvel::standin {

namespace w = korvel::shell::win32;

// The subscribers of one event.
template <class Handler>
class handler_list {
public:
    HRESULT add(Handler* handler, w::event_token* token) {
        if (!handler || !token) return E_POINTER;
        token->value = ++last_;
        entries_.emplace_back(token->value, com_ptr<Handler>::share(handler));
        return S_OK;
    }
    HRESULT remove(w::event_token token) {
        std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    template <class Args>
    void raise(w::ICoreWebView2* sender, Args* args) {
        const auto current = entries_;  // a handler may remove itself
        for (const auto& entry : current) entry.second->Invoke(sender, args);
    }
    bool empty() const { return entries_.empty(); }

private:
    std::int64_t last_ = 0;
    std::vector<std::pair<std::int64_t, com_ptr<Handler>>> entries_;
};

class settings final : public com_object<settings, w::ICoreWebView2Settings> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2Settings::iid};
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override { return get(0, value); }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override { return put(0, value); }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override { return get(1, value); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override { return put(1, value); }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override { return get(2, value); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override { return put(2, value); }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override { return get(3, value); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return put(3, value); }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override { return get(4, value); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return put(4, value); }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override { return get(5, value); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override { return put(5, value); }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override { return get(6, value); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override { return put(6, value); }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override { return get(7, value); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override { return put(7, value); }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override { return get(8, value); }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override { return put(8, value); }
    nlohmann::json state() const;

private:
    HRESULT get(std::size_t index, BOOL* value) const {
        if (!value) return E_POINTER;
        *value = values_[index] ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT put(std::size_t index, BOOL value) {
        values_[index] = value != FALSE;
        return S_OK;
    }
    // The engine's defaults: everything on.
    std::array<bool, 9> values_{true, true, true, true, true, true, true, true, true};
};

struct script_options {
    // Where the per-launch secret sits in the scripts the program adds (one capture group).
    std::string secret_pattern = R"re(const secret = "([0-9a-f]+)")re";
};

class web_view final : public com_object<web_view, w::ICoreWebView2_4>, public engine {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2::iid, w::ICoreWebView2_2::iid, w::ICoreWebView2_3::iid,
                                              w::ICoreWebView2_4::iid};
    explicit web_view(script_options options) : options_(std::move(options)) {}
    void set_parent(HWND parent) { parent_ = parent; }
    HWND parent() const { return parent_; }

    // The engine's side, for the script runner.
    nlohmann::json setup() override;
    std::optional<std::string> navigated() override { return navigated_; }
    bool navigation_starting(const std::string& uri, bool user_initiated) override;
    bool frame_navigation_starting(const std::string& uri) override;
    void navigation_completed(bool success) override;
    nlohmann::json request(const std::string& uri, const std::string& fault) override;
    // True once when the engine's next response is to fail (the request's "response" fault).
    bool take_response_fault() { return std::exchange(response_fault_, false); }
    std::optional<std::string> bridge_secret() override;
    std::string bridge_message(const nlohmann::json& call, const std::string& id, const std::string& secret) override;
    void post_web_message(const std::string& source, const std::string& text) override;
    const std::vector<nlohmann::json>& posted() override { return posted_; }
    nlohmann::json new_window(const std::string& uri) override;
    nlohmann::json permission(const std::string& uri, int kind) override;
    nlohmann::json download(const std::string& uri) override;
    nlohmann::json crash() override;
    void minimize() override;
    nlohmann::json window_state() override;
    void close() override;

    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(w::ICoreWebView2Settings** out) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(w::ICoreWebView2NavigationStartingEventHandler* handler,
                                                     w::event_token* token) override {
        return navigation_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(w::event_token token) override {
        return navigation_starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(w::ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      w::event_token* token) override {
        return navigation_completed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(w::event_token token) override {
        return navigation_completed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(w::ICoreWebView2NavigationStartingEventHandler* handler,
                                                          w::event_token* token) override {
        return frame_navigation_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(w::event_token token) override {
        return frame_navigation_starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(w::ICoreWebView2NavigationCompletedEventHandler*,
                                                           w::event_token*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown*, w::event_token* token) override {
        return fake_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(w::event_token) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(w::ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      w::event_token* token) override {
        return permission_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(w::event_token token) override {
        return permission_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(w::ICoreWebView2ProcessFailedEventHandler* handler,
                                                w::event_token* token) override {
        return process_failed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(w::event_token token) override {
        return process_failed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, w::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) override;
    HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(w::ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     w::event_token* token) override {
        return web_message_received_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(w::event_token token) override {
        return web_message_received_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return no(value); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return no(value); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(w::ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     w::event_token* token) override {
        return new_window_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(w::event_token token) override {
        return new_window_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, w::event_token* token) override {
        return fake_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(w::event_token) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*, w::event_token* token) override {
        return fake_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(w::event_token) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override { return no(value); }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(w::ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       w::event_token* token) override {
        return web_resource_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(w::event_token token) override {
        return web_resource_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, w::web_resource_context context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, w::web_resource_context context) override;
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown*, w::event_token* token) override {
        return fake_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(w::event_token) override { return S_OK; }
    // ICoreWebView2_2
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(w::ICoreWebView2WebResourceRequest*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown*, w::event_token* token) override {
        return fake_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(w::event_token) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Environment(w::ICoreWebView2Environment**) override { return E_NOTIMPL; }
    // ICoreWebView2_3
    HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) override { return no(value); }
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR, int) override;
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override { return S_OK; }
    // ICoreWebView2_4
    HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown*, w::event_token* token) override { return fake_token(token); }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(w::event_token) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(w::ICoreWebView2DownloadStartingEventHandler* handler,
                                                   w::event_token* token) override {
        return download_starting_.add(handler, token);
    }

private:
    static HRESULT no(BOOL* value) {
        if (!value) return E_POINTER;
        *value = FALSE;
        return S_OK;
    }
    // Events the stand-in never raises still hand out a token.
    HRESULT fake_token(w::event_token* token) {
        if (!token) return E_POINTER;
        token->value = ++fake_tokens_;
        return S_OK;
    }
    bool filtered(const std::string& uri) const;
    void record_posted(const std::string& text, bool as_json);

    script_options options_;
    HWND parent_ = nullptr;
    com_ptr<settings> settings_ = make_com<settings>();
    std::optional<std::string> navigated_;
    std::string source_;
    std::vector<std::pair<std::string, int>> filters_;
    bool response_fault_ = false;
    std::vector<std::string> scripts_;
    std::vector<std::string> host_objects_;
    std::vector<std::string> folder_mappings_;
    std::vector<nlohmann::json> posted_;
    int executed_scripts_ = 0;
    int reloads_ = 0;
    std::int64_t fake_tokens_ = 1000;
    handler_list<w::ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    handler_list<w::ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
    handler_list<w::ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    handler_list<w::ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    handler_list<w::ICoreWebView2ProcessFailedEventHandler> process_failed_;
    handler_list<w::ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    handler_list<w::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    handler_list<w::ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    handler_list<w::ICoreWebView2DownloadStartingEventHandler> download_starting_;
};

}  // namespace korvel::standin
