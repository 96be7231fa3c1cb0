// Win32 + WebView2 backend of the shell.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/private_file.h"
#include "shell/asset_table.h"
#include "shell/chat_frame.h"
#include "shell/link_policy.h"
#include "shell/navigation_policy.h"
#include "shell/origins.h"
#include "shell/shell.h"
#include "win32_webview2/com.h"
#include "win32_webview2/file_dialog.h"
#include "win32_webview2/runtime_loader.h"
#include "win32_webview2/single_instance.h"
#include "win32_webview2/tray_balloon.h"
#include "win32_webview2/webview2_api.h"
#include "win32_webview2/webview2_scripts.h"

namespace korvel::shell {

namespace {

using namespace win32;

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT tray_message = WM_APP + 2;

constexpr const wchar_t* missing_runtime_text =
    L"找不到 Microsoft Edge WebView2 运行时，Korvel 无法启动。\n\n"
    L"请从 https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装 WebView2 运行时"
    L"（常青版），然后重新打开 Korvel。\n\n"
    L"如果运行时只为另一个 Windows 用户帐户安装过，请为当前帐户再安装一次。";

// Window messages carry pointers in their integer parameters.
template <class T>
T* message_pointer(LONG_PTR value) {
    return reinterpret_cast<T*>(value);  // NOLINT(performance-no-int-to-ptr): the message's contract
}

// Subscribes `f(args)` to a web view event; the subscription lasts as long as the view.
template <class View, class Handler, class F>
void listen(View* view, HRESULT (STDMETHODCALLTYPE View::*add)(Handler*, event_token*), F f) {
    using args = typename Handler::args_type;
    event_token token{};
    (view->*add)(make_handler<Handler, ICoreWebView2*, args*>([f = std::move(f)](ICoreWebView2*, args* a) {
                     f(a);
                     return S_OK;
                 }).get(),
                 &token);
}

// The text between the origin and the query: what the shared asset rules look up.
std::string path_of(const std::string& uri, std::string_view origin) {
    std::string path = uri.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? "/" : path;
}

std::string response_headers(const std::string& content_type, const std::string& csp) {
    return "Content-Type: " + content_type + "\r\nContent-Security-Policy: " + csp +
           "\r\nX-Content-Type-Options: nosniff";
}

// %LOCALAPPDATA%\<app id>\WebView2: the engine's profile is large and machine specific, so
// it stays out of the roaming folder that holds the cookie file.
result<std::wstring> engine_data_folder(const std::string& app_id) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    std::wstring local = SUCCEEDED(hr) && raw ? raw : L"";
    CoTaskMemFree(raw);
    if (local.empty()) return fail("no local application data folder");
    const std::filesystem::path app = std::filesystem::path(local) / wide(app_id);
    const std::filesystem::path engine = app / L"WebView2";
    for (const auto& dir : {app, engine})
        if (auto made = platform::make_private_directory(dir); !made) return std::move(made).take_error();
    return engine.wstring();
}

class webview2_shell final : public shell_backend {
public:
    explicit webview2_shell(trace_sink trace) : trace_(std::move(trace)) {}

    result<bool> hand_over_or_listen(const std::string& app_id, const std::vector<std::string>& args,
                                     std::function<void()> on_second_launch) override {
        on_second_launch_ = std::move(on_second_launch);
        return instance_.hand_over_or_listen(app_id, args);
    }

    result<void> create_window(const app_context& context, bridge_listener listener) override;

    void present_window() override {
        if (!window_) return;
        ShowWindow(window_, SW_SHOW);
        if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
        SetForegroundWindow(window_);
    }

    // WebView2 has no private world: this runs in the page's own top document.
    void eval_in_bridge_world(const std::string& script) override {
        if (view_) view_->ExecuteScript(wide(script).c_str(), nullptr);
    }

    void post_bridge_reply(const std::string& reply_text) override {
        if (view_) view_->PostWebMessageAsString(wide(reply_text).c_str());
    }

    void show_notification(const std::string& title, const std::string& body) override {
        if (!window_) return;
        if (!tray_) tray_ = std::make_unique<tray_balloon>(window_, tray_message, small_icon_);
        note(std::string(tray_->show(title, body) ? "notification-shown " : "notification-failed ") + title);
    }

    void open_file_dialog(const dialog_options& options, dialog_reply reply) override {
        // Not inside the engine's event: a modal loop there would hold the engine up.
        post_to_main([this, options, reply = std::move(reply)] {
            note("dialog-open");
            auto chosen = show_open_dialog(window_, options);
            if (!chosen) {
                std::fprintf(stderr, "korvel: %s\n", chosen.error_text().c_str());
                reply(std::nullopt);
                return;
            }
            reply(std::move(chosen).value());
        });
    }

    result<void> open_uri(const std::string& uri) override {
        // One argument, never a command line; the shell picks the default handler.
        const auto code = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", wide(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (code > 32) return {};
        return fail("ShellExecute failed (" + std::to_string(code) + ")");
    }

    void post_to_main(std::function<void()> task) override {
        std::lock_guard lock(tasks_mutex_);
        tasks_.push_back(std::move(task));
        if (window_) PostMessageW(window_, run_tasks_message, 0, 0);
    }

    result<void> run() override {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!failure_.empty()) return fail(failure_);
        return {};
    }

private:
    void note(const std::string& line) const {
        if (trace_) trace_(line);
    }

    result<void> make_window();
    void start_engine(const loaded_runtime& runtime, const std::wstring& data_folder);
    HRESULT on_controller(ICoreWebView2Controller* controller);
    result<void> configure_view();
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
    void answer_bare_error(ICoreWebView2WebResourceRequestedEventArgs* args);
    void decide_navigation_start(ICoreWebView2NavigationStartingEventArgs* args, bool top);
    void give_up(const std::string& reason);
    void run_tasks();
    void resize_view();
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    trace_sink trace_;
    single_instance instance_;
    std::function<void()> on_second_launch_;
    app_context context_;
    bridge_listener listener_;
    navigation_rules rules_;
    HWND window_ = nullptr;
    HICON big_icon_ = nullptr;
    HICON small_icon_ = nullptr;
    com_ptr<ICoreWebView2Environment> environment_;
    com_ptr<ICoreWebView2Controller> controller_;
    com_ptr<ICoreWebView2> view_;
    std::unique_ptr<tray_balloon> tray_;
    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    bool shown_ = false;
    std::string failure_;
    int traced_width_ = 0;
    int traced_height_ = 0;
};

result<void> webview2_shell::create_window(const app_context& context, bridge_listener listener) {
    context_ = context;
    listener_ = std::move(listener);
    rules_ = {context_.origin, context_.frame_origin, context_.widget_origin};
    if (auto com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com) && com != RPC_E_CHANGED_MODE)
        return checked(com, "COM");

    auto runtime = load_webview2_runtime();
    if (!runtime) {
        std::fprintf(stderr, "korvel: WebView2 Runtime not found: %s\n", runtime.error_text().c_str());
        std::fflush(stderr);
        MessageBoxW(nullptr, missing_runtime_text, L"Korvel", MB_OK | MB_ICONERROR);
        return fail("WebView2 Runtime not found");
    }
    note("runtime " + runtime->location.client_dll + " " + runtime->location.version);
    auto data_folder = engine_data_folder(context_.app_id);
    if (!data_folder) return fail("web view data folder: " + data_folder.error_text());
    if (auto made = make_window(); !made) return made;
    start_engine(runtime.value(), data_folder.value());
    return {};
}

// The top-level window: title, icon, 420 × 820 logical pixels for the monitor it opens on.
result<void> webview2_shell::make_window() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = main_window_class(context_.app_id);
    auto* png = reinterpret_cast<BYTE*>(context_.icon_png.data());
    const auto png_size = static_cast<DWORD>(context_.icon_png.size());
    big_icon_ = CreateIconFromResourceEx(png, png_size, TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
    small_icon_ = CreateIconFromResourceEx(png, png_size, TRUE, 0x00030000, 16, 16, LR_DEFAULTCOLOR);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    window_class.lpszClassName = class_name.c_str();
    window_class.hIcon = big_icon_;
    window_class.hIconSm = small_icon_;
    if (!RegisterClassExW(&window_class)) return fail("window class: " + platform::windows_error_text(GetLastError()));
    window_ =
        CreateWindowExW(0, class_name.c_str(), wide(context_.window.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (!window_) return fail("window: " + platform::windows_error_text(GetLastError()));
    // The size is known once the window knows its monitor's scale.
    const UINT dpi = GetDpiForWindow(window_);
    RECT frame{0, 0, MulDiv(context_.window.width, static_cast<int>(dpi), 96),
               MulDiv(context_.window.height, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    // Tasks queued before the window existed.
    PostMessageW(window_, run_tasks_message, 0, 0);
    return {};
}

void webview2_shell::start_engine(const loaded_runtime& runtime, const std::wstring& data_folder) {
    auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>([this](HRESULT hr, ICoreWebView2Environment* environment) {
        if (FAILED(hr) || !environment) {
            give_up("web engine: " + hresult_text(hr));
            return S_OK;
        }
        environment_ = com_ptr<ICoreWebView2Environment>::share(environment);
        auto on_created =
            make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                [this](HRESULT error, ICoreWebView2Controller* controller) {
                    if (FAILED(error) || !controller) {
                        give_up("web view: " + hresult_text(error));
                        return S_OK;
                    }
                    return on_controller(controller);
                });
        if (auto made = checked(environment_->CreateCoreWebView2Controller(window_, on_created.get()), "web view");
            !made)
            give_up(made.error_text());
        return S_OK;
    });
    const int runtime_type = runtime.location.kind == runtime_kind::fixed_version ? 1 : 0;
    const HRESULT hr = runtime.create_environment(TRUE, runtime_type, data_folder.c_str(), nullptr, created.get());
    if (FAILED(hr)) {
        std::fprintf(stderr, "korvel: WebView2 Runtime not found: %s\n", hresult_text(hr).c_str());
        MessageBoxW(window_, missing_runtime_text, L"Korvel", MB_OK | MB_ICONERROR);
        give_up("WebView2 Runtime not found");
    }
}

HRESULT webview2_shell::on_controller(ICoreWebView2Controller* controller) {
    controller_ = com_ptr<ICoreWebView2Controller>::share(controller);
    if (auto got = checked(controller_->get_CoreWebView2(view_.put()), "web view"); !got || !view_) {
        give_up(got ? "web view: no view" : got.error_text());
        return S_OK;
    }
    resize_view();
    if (auto configured = configure_view(); !configured) give_up(configured.error_text());
    return S_OK;
}

// Settings, the resource filter, the policies and the bridge; then the entry document.
result<void> webview2_shell::configure_view() {
    com_ptr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
        settings->put_IsScriptEnabled(TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        settings->put_AreDefaultScriptDialogsEnabled(TRUE);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
    }
    // Every request to the page's and the chat frame's origins is answered here; nothing
    // under those names reaches the network.
    for (const std::string& origin : {context_.origin, context_.frame_origin}) {
        if (origin != app_origin_url && origin != chat_frame_origin_url) continue;  // a development server
        if (auto added =
                checked(view_->AddWebResourceRequestedFilter(wide(origin + "/*").c_str(), web_resource_context_all),
                        "resource filter");
            !added)
            return added;
    }
    listen(view_.get(), &ICoreWebView2::add_WebResourceRequested,
           [this](ICoreWebView2WebResourceRequestedEventArgs* args) { serve(args); });
    listen(view_.get(), &ICoreWebView2::add_NavigationStarting,
           [this](ICoreWebView2NavigationStartingEventArgs* args) { decide_navigation_start(args, true); });
    listen(view_.get(), &ICoreWebView2::add_FrameNavigationStarting,
           [this](ICoreWebView2NavigationStartingEventArgs* args) { decide_navigation_start(args, false); });
    listen(view_.get(), &ICoreWebView2::add_NewWindowRequested, [this](ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Never a second window: handled with no window given, so the page's window.open
        // answers null; a user's link goes to the system's handler.
        args->put_Handled(TRUE);
        LPWSTR raw = nullptr;
        args->get_Uri(&raw);
        const std::string uri = take_engine_string(raw);
        BOOL user = FALSE;
        args->get_IsUserInitiated(&user);
        auto verdict = decide_navigation({uri, true, user != FALSE}, rules_);
        if (verdict.verdict == navigation_verdict::open_externally)
            note(open_externally([this](const std::string& address) { return open_uri(address); }, verdict.address));
        else
            note("opener-refused " + uri);
    });
    listen(view_.get(), &ICoreWebView2::add_PermissionRequested,
           [this](ICoreWebView2PermissionRequestedEventArgs* args) {
               // The page needs none: notifications go through the bridge (webview2_scripts.cpp).
               permission_kind kind = permission_unknown;
               args->get_PermissionKind(&kind);
               args->put_State(permission_state_deny);
               note("permission-denied " + std::to_string(kind));
           });
    listen(view_.get(), &ICoreWebView2::add_ProcessFailed, [this](ICoreWebView2ProcessFailedEventArgs* args) {
        process_failed_kind kind = browser_process_exited;
        args->get_ProcessFailedKind(&kind);
        std::fprintf(stderr, "korvel: web engine process failed (kind %d)\n", static_cast<int>(kind));
        note("process-failed " + std::to_string(kind));
        if (kind == render_process_exited || kind == render_process_unresponsive)
            view_->Reload();
        else if (kind == browser_process_exited)
            give_up("the web engine stopped");  // the view is gone with it
    });
    listen(view_.get(), &ICoreWebView2::add_WebMessageReceived, [this](ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR raw = nullptr;
        args->get_Source(&raw);
        std::string source = take_engine_string(raw);
        LPWSTR text = nullptr;
        if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) {
            note("bridge-refused message is not text");
            return;
        }
        // The sending document's address decides, as the view's address does on GTK.
        listener_(take_engine_string(text), std::move(source));
    });
    listen(view_.get(), &ICoreWebView2::add_NavigationCompleted,
           [this](ICoreWebView2NavigationCompletedEventArgs* args) {
               BOOL success = FALSE;
               args->get_IsSuccess(&success);
               LPWSTR raw = nullptr;
               view_->get_Source(&raw);
               note(std::string(success ? "page-loaded " : "page-failed ") + take_engine_string(raw));
           });
    if (auto newer = view_.query<ICoreWebView2_4>()) {
        listen(newer.get(), &ICoreWebView2_4::add_DownloadStarting,
               [this](ICoreWebView2DownloadStartingEventArgs* args) {
                   args->put_Cancel(TRUE);
                   args->put_Handled(TRUE);
                   note("download-cancelled");
               });
    } else {
        note("downloads: the runtime has no download event");
    }
    // The bridge must be in place before the first document: navigate once it is added.
    const std::wstring script = wide(document_start_script(context_.bridge_secret, context_.origin));
    return checked(view_->AddScriptToExecuteOnDocumentCreated(
                       script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                                    HRESULT, LPCWSTR>([this](HRESULT hr, LPCWSTR) {
                                           if (FAILED(hr)) {
                                               give_up("bridge script: " + hresult_text(hr));
                                               return S_OK;
                                           }
                                           view_->Navigate(wide(context_.entry_url).c_str());
                                           return S_OK;
                                       }).get()),
                   "bridge script");
}

// The embedded assets under the page's origin, the chat frame's files and faces under its own.
// A filtered request left without a response goes on to the network (here the loopback), so
// every way out answers, with a bare 500 when nothing better can be made.
void webview2_shell::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com_ptr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) {
        note("asset-failed: no request");
        answer_bare_error(args);
        return;
    }
    LPWSTR raw = nullptr;
    request->get_Uri(&raw);
    const std::string uri = take_engine_string(raw);
    const bool chat = is_chat_frame_url(uri);
    result<served_asset> served = fail("not an app address");
    if (!context_.assets)
        served = fail("no embedded assets");
    else if (chat)
        served = serve_chat_frame(*context_.assets, uri);
    else if (is_app_url(uri, context_.origin))
        served = serve_asset(*context_.assets, path_of(uri, context_.origin));
    int status = 200;
    std::string body;
    std::string headers;
    if (served) {
        note("asset " + path_of(uri, chat ? context_.frame_origin : context_.origin) + " -> " + served->key);
        body = std::move(served->body);
        headers = response_headers(served->content_type, chat ? context_.frame_csp : context_.csp);
    } else {
        note("asset-refused " + uri + ": " + served.error_text());
        status = 404;
        headers = "Content-Type: text/plain\r\nX-Content-Type-Options: nosniff";
    }
    auto stream = com_ptr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    com_ptr<ICoreWebView2WebResourceResponse> response;
    if (!stream ||
        FAILED(environment_->CreateWebResourceResponse(stream.get(), status, status == 200 ? L"OK" : L"Not Found",
                                                       wide(headers).c_str(), response.put())) ||
        !response || FAILED(args->put_Response(response.get()))) {
        note("asset-failed: no response for " + uri);
        answer_bare_error(args);
    }
}

// A 500 without content (a null stream is no content) and without headers.
void webview2_shell::answer_bare_error(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com_ptr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"", response.put())) ||
        !response || FAILED(args->put_Response(response.get())))
        note("asset-unanswered: the engine may fetch it from the network");
}

void webview2_shell::decide_navigation_start(ICoreWebView2NavigationStartingEventArgs* args, bool top) {
    LPWSTR raw = nullptr;
    args->get_Uri(&raw);
    const std::string uri = take_engine_string(raw);
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    // The top document stays on the app's origin; frames hold the chat frame's and the widget's,
    // never an app document (it would share the top page's bridge). A frame's blank start page
    // loads nothing.
    if (!top && uri == "about:blank") return;
    auto verdict = decide_navigation({uri, false, user != FALSE}, rules_);
    if (verdict.verdict == navigation_verdict::load && top == is_app_url(uri, context_.origin)) return;
    args->put_Cancel(TRUE);
    note((top ? "navigation-refused " : "frame-navigation-refused ") + uri);
}

// The engine could not start or stopped: said on standard error, and run() ends with it.
void webview2_shell::give_up(const std::string& reason) {
    std::fprintf(stderr, "korvel: %s\n", reason.c_str());
    if (failure_.empty()) failure_ = reason;
    if (window_) DestroyWindow(window_);
}

void webview2_shell::run_tasks() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(tasks_mutex_);
        due.swap(tasks_);
    }
    for (auto& task : due) task();
}

void webview2_shell::resize_view() {
    RECT client{};
    GetClientRect(window_, &client);
    if (controller_) controller_->put_Bounds(client);
    if (controller_ && !shown_ && !IsIconic(window_)) {
        controller_->put_IsVisible(TRUE);
        shown_ = true;
    }
    const int width = MulDiv(client.right - client.left, 96, static_cast<int>(GetDpiForWindow(window_)));
    const int height = MulDiv(client.bottom - client.top, 96, static_cast<int>(GetDpiForWindow(window_)));
    if (width == traced_width_ && height == traced_height_) return;
    traced_width_ = width;
    traced_height_ = height;
    note("window-size " + std::to_string(width) + "x" + std::to_string(height));
}

LRESULT CALLBACK webview2_shell::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = message_pointer<CREATESTRUCTW>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = message_pointer<webview2_shell>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_GETMINMAXINFO: {
            // 360 × 640 logical pixels of page, at this monitor's scale.
            const UINT dpi = GetDpiForWindow(window);
            RECT frame{0, 0, MulDiv(self->context_.window.min_width, static_cast<int>(dpi), 96),
                       MulDiv(self->context_.window.min_height, static_cast<int>(dpi), 96)};
            AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
            auto* limits = message_pointer<MINMAXINFO>(lparam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* suggested = message_pointer<const RECT>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (self->controller_) self->controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
            if (wparam != SIZE_MINIMIZED) self->resize_view();
            return 0;
        case WM_MOVE:
            if (self->controller_) self->controller_->NotifyParentWindowPositionChanged();
            return 0;
        case WM_COPYDATA:
            return self->instance_.on_copy_data(*message_pointer<const COPYDATASTRUCT>(lparam), self->on_second_launch_)
                       ? TRUE
                       : FALSE;
        case run_tasks_message:
            self->run_tasks();
            return 0;
        case tray_message:
            // NOTIFYICON_VERSION_4: the event is in the low word.
            if (LOWORD(lparam) == NIN_BALLOONUSERCLICK || LOWORD(lparam) == WM_LBUTTONUP) self->present_window();
            return 0;
        case WM_DESTROY:
            self->tray_.reset();
            if (self->controller_) self->controller_->Close();
            self->controller_.reset();
            self->view_.reset();
            self->window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

std::unique_ptr<shell_backend> make_shell_backend(trace_sink trace) {
    return std::make_unique<webview2_shell>(std::move(trace));
}

}  // namespace korvel::shell
