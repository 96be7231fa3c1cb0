#pragma once
// The event arguments the stand-in hands to the program's handlers, each keeping what the
// program answered for the engine to read back.
#include <array>
#include <string>

#include "com_object.h"
#include "text.h"
#include "win32_webview2/webview2_api.h"

namespace korvel::standin {

namespace w = korvel::shell::win32;

// Only the stand-in's own responses answer this; it recovers the object from the program.
inline constexpr GUID standin_response_iid{
    0x5d3c7e21, 0x8a4b, 0x4f0e, {0x9c, 0x61, 0x2b, 0x7d, 0x14, 0xe8, 0x03, 0xa9}};

class web_resource_response final : public com_object<web_resource_response, w::ICoreWebView2WebResourceResponse> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2WebResourceResponse::iid, standin_response_iid};
    web_resource_response(IStream* content, int status, std::string reason, std::string headers)
        : content(com_ptr<IStream>::share(content)),
          status(status),
          reason(std::move(reason)),
          headers(std::move(headers)) {}

    com_ptr<IStream> content;
    int status;
    std::string reason;
    std::string headers;  // "Name: value" lines joined by CR LF
};

class web_resource_request final : public com_object<web_resource_request, w::ICoreWebView2WebResourceRequest> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2WebResourceRequest::iid};
    explicit web_resource_request(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
        uri_ = utf8_of(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return out_text("GET", method); }

private:
    std::string uri_;
};

class web_resource_requested_args final
    : public com_object<web_resource_requested_args, w::ICoreWebView2WebResourceRequestedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2WebResourceRequestedEventArgs::iid};
    web_resource_requested_args(std::string uri, bool request_fails)
        : request_(make_com<web_resource_request>(std::move(uri))), request_fails_(request_fails) {}
    HRESULT STDMETHODCALLTYPE get_Request(w::ICoreWebView2WebResourceRequest** request) override {
        if (!request) return E_POINTER;
        if (request_fails_) {
            *request = nullptr;
            return E_FAIL;
        }
        *request = copy_out(request_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(w::ICoreWebView2WebResourceResponse** response) override {
        if (!response) return E_POINTER;
        *response = copy_out(response_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(w::ICoreWebView2WebResourceResponse* response) override {
        response_ = com_ptr<w::ICoreWebView2WebResourceResponse>::share(response);
        return S_OK;
    }
    // The response the program set, when it is one the stand-in made.
    web_resource_response* answer() const {
        void* own = nullptr;
        if (!response_ || FAILED(response_->QueryInterface(standin_response_iid, &own))) return nullptr;
        response_->Release();
        return static_cast<web_resource_response*>(static_cast<w::ICoreWebView2WebResourceResponse*>(own));
    }

private:
    com_ptr<web_resource_request> request_;
    bool request_fails_;
    com_ptr<w::ICoreWebView2WebResourceResponse> response_;
};

class navigation_starting_args final
    : public com_object<navigation_starting_args, w::ICoreWebView2NavigationStartingEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2NavigationStartingEventArgs::iid};
    navigation_starting_args(std::string uri, bool user) : uri_(std::move(uri)), user_(user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return out_flag(user_, value); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return out_flag(false, value); }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** headers) override {
        if (headers) *headers = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return out_flag(cancel_, cancel); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

private:
    std::string uri_;
    bool user_;
    bool cancel_ = false;
};

class navigation_completed_args final
    : public com_object<navigation_completed_args, w::ICoreWebView2NavigationCompletedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2NavigationCompletedEventArgs::iid};
    explicit navigation_completed_args(bool success) : success_(success) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return out_flag(success_, success); }

private:
    bool success_;
};

class web_message_args final : public com_object<web_message_args, w::ICoreWebView2WebMessageReceivedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2WebMessageReceivedEventArgs::iid};
    web_message_args(std::string source, std::string text) : source_(std::move(source)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return out_text(source_, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return out_text(nlohmann::json(text_).dump(), json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override { return out_text(text_, text); }

private:
    std::string source_;
    std::string text_;
};

class new_window_args final : public com_object<new_window_args, w::ICoreWebView2NewWindowRequestedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2NewWindowRequestedEventArgs::iid};
    explicit new_window_args(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(w::ICoreWebView2* window) override {
        window_ = com_ptr<w::ICoreWebView2>::share(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(w::ICoreWebView2** window) override {
        if (!window) return E_POINTER;
        *window = copy_out(window_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return out_flag(handled_, handled); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return out_flag(true, value); }
    nlohmann::json answer() const { return {{"handled", handled_}, {"new_window", static_cast<bool>(window_)}}; }

private:
    std::string uri_;
    com_ptr<w::ICoreWebView2> window_;
    bool handled_ = false;
};

class permission_args final : public com_object<permission_args, w::ICoreWebView2PermissionRequestedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2PermissionRequestedEventArgs::iid};
    permission_args(std::string uri, int kind) : uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(w::permission_kind* kind) override {
        if (!kind) return E_POINTER;
        *kind = static_cast<w::permission_kind>(kind_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return out_flag(true, value); }
    HRESULT STDMETHODCALLTYPE get_State(w::permission_state* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_State(w::permission_state state) override {
        state_ = state;
        return S_OK;
    }
    nlohmann::json answer() const {
        static constexpr std::array names{"default", "allow", "deny"};
        const auto index = static_cast<std::size_t>(state_);
        return {{"state", index < names.size() ? names[index] : "unknown"}};
    }

private:
    std::string uri_;
    int kind_;
    w::permission_state state_ = w::permission_state_default;
};

class download_args final : public com_object<download_args, w::ICoreWebView2DownloadStartingEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2DownloadStartingEventArgs::iid};
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(IUnknown** operation) override {
        if (operation) *operation = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return out_flag(cancel_, cancel); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return out_text(path_, path); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        path_ = utf8_of(path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return out_flag(handled_, handled); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    nlohmann::json answer() const { return {{"cancelled", cancel_}, {"handled", handled_}}; }

private:
    std::string path_ = "C:\\Downloads\\file.bin";
    bool cancel_ = false;
    bool handled_ = false;
};

class process_failed_args final : public com_object<process_failed_args, w::ICoreWebView2ProcessFailedEventArgs> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2ProcessFailedEventArgs::iid};
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(w::process_failed_kind* kind) override {
        if (!kind) return E_POINTER;
        *kind = w::render_process_exited;
        return S_OK;
    }
};

}  // namespace korvel::standin
