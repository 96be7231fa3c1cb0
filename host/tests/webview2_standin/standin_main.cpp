// The stand-in runtime's client library: the export the program calls to create the
// environment, the environment and the controller, and the timer that runs the script on
// the program's main thread.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "event_args.h"
#include "script_runner.h"
#include "text.h"
#include "web_view.h"

namespace korvel::standin {

namespace {

class controller final : public com_object<controller, w::ICoreWebView2Controller> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2Controller::iid};
    controller(HWND parent, com_ptr<web_view> view) : parent_(parent), view_(std::move(view)) {}
    nlohmann::json state() const {
        return {{"visible", visible_},
                {"bounds", {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom}},
                {"closed", closed_}};
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return out_flag(visible_, visible); }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        visible_ = visible != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        if (!bounds) return E_POINTER;
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        bounds_ = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
        if (!factor) return E_POINTER;
        *factor = 1.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double) override { return put_Bounds(bounds); }
    HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, w::event_token*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(w::event_token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        if (!parent) return E_POINTER;
        *parent = parent_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        parent_ = parent;
        view_->set_parent(parent);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        closed_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(w::ICoreWebView2** view) override {
        if (!view) return E_POINTER;
        *view = closed_ ? nullptr : copy_out(com_ptr<w::ICoreWebView2>::share(view_.get()));
        return closed_ ? E_UNEXPECTED : S_OK;
    }

private:
    HWND parent_;
    com_ptr<web_view> view_;
    bool visible_ = true;
    bool closed_ = false;
    RECT bounds_{};
};

// One stand-in per process: the program creates one environment.
struct standin {
    explicit standin(std::FILE* log_file) : log(log_file) {}
    event_log log;
    std::unique_ptr<script_runner> runner;
    script_options options;
    std::deque<std::function<void()>> queued;
    com_ptr<web_view> view;
    com_ptr<controller> control;
    bool running = true;
};

standin* current = nullptr;

class environment final : public com_object<environment, w::ICoreWebView2Environment> {
public:
    static constexpr std::array interface_ids{w::ICoreWebView2Environment::iid};
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, w::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (!handler || !IsWindow(parent)) return E_INVALIDARG;
        auto view = make_com<web_view>(current->options);
        view->set_parent(parent);
        current->view = view;
        current->control = make_com<controller>(parent, view);
        current->log.write({{"event", "controller"}});
        auto done = com_ptr<w::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        // The engine answers later, from the message loop.
        current->queued.push_back([done] { done->Invoke(S_OK, current->control.get()); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                        LPCWSTR headers,
                                                        w::ICoreWebView2WebResourceResponse** response) override {
        if (!response) return E_POINTER;
        if (current->view && current->view->take_response_fault()) {
            *response = nullptr;
            return E_OUTOFMEMORY;
        }
        *response =
            copy_out(make_com<web_resource_response>(content, status_code, utf8_of(reason_phrase), utf8_of(headers)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return out_text("120.0.0.0", version);
    }
};

std::string read_text_file(const std::string& path) {
    std::ifstream file(platform::path_from_utf8(path), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string variable(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? utf8_of(value) : std::string();
}

void CALLBACK on_tick(HWND, UINT, UINT_PTR, DWORD) {
    // Work queued by one task waits for the next tick, as the engine's own callbacks do.
    auto tasks = std::move(current->queued);
    current->queued.clear();
    for (auto& task : tasks) task();
    if (!current->view || !current->running) return;
    // The script starts once the program has its controller.
    current->running = current->runner->tick(*current->view.get(), clock::now());
}

}  // namespace

}  // namespace korvel::standin

using namespace korvel::standin;

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL use_own_loader, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    w::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    if (current) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const auto log_path = variable(L"KORVEL_STANDIN_LOG");
    current = new standin(log_path.empty() ? nullptr : _wfopen(wide_of(log_path).c_str(), L"wb"));
    std::vector<nlohmann::json> steps;
    const auto script_path = variable(L"KORVEL_STANDIN_SCRIPT");
    if (!script_path.empty()) {
        const auto script = nlohmann::json::parse(read_text_file(script_path), nullptr, false);
        if (script.is_object()) {
            for (const auto& step : script.value("steps", nlohmann::json::array())) steps.push_back(step);
            current->options.secret_pattern = script.value("secret_pattern", current->options.secret_pattern);
        }
    }
    current->runner = std::make_unique<script_runner>(std::move(steps), current->log);
    current->log.write({{"event", "environment"},
                        {"use_own_loader", use_own_loader != FALSE},
                        {"runtime_type", runtime_type},
                        {"user_data_folder", utf8_of(user_data_folder)},
                        {"options", options != nullptr}});
    auto done = com_ptr<w::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    current->queued.push_back([done] { done->Invoke(S_OK, make_com<environment>().get()); });
    SetTimer(nullptr, 0, 15, on_tick);
    return S_OK;
}
