/*
 * Declares the COM types through which the backend and the WebView2 runtime call each other.
 * Control starts at the exported creation function, whose handler receives an environment; the
 * environment creates a controller for a window, and the controller hands out the web view. From
 * there the backend subscribes handlers, and the runtime calls their Invoke with an arguments
 * object that carries the details and takes back the decision. Calls go by position in the vtable,
 * so methods must not be reordered, inserted or overloaded, and no virtual destructor may be
 * added.
 */
#pragma once
// The WebView2 interfaces this backend uses, declared here because the vendor's SDK is not part
// of the build. Each interface lists its methods in the vendor's slot order up to the last one
// the backend calls (the order is the ABI; a name that is never called still holds its slot),
// with its IID beside it. The facts follow the released SDK header (WebView2.h, 1.0 line; see
// docs/windows.md for the version and how the runtime is found without the SDK's loader).
#include <windows.h>

#include <objidl.h>

#include <cstdint>

namespace korvel::shell::win32 {

// The runtime's 64-bit handle for an event subscription.
struct event_token {
    // Written by an add_ method through a pointer and given back by value to the matching remove_
    // method, so the struct has to stay exactly 64 bits wide.
    std::int64_t value;
};

// Enumerations, as 32-bit values.
enum web_resource_context : int { web_resource_context_all = 0 };
// The fixed int type matters because get_PermissionKind writes 32 bits through a pointer to this
// enum. A newer runtime can report values beyond these, so a switch over them needs a default
// case.
enum permission_kind : int {
    permission_unknown = 0,
    permission_microphone = 1,
    permission_camera = 2,
    permission_geolocation = 3,
    permission_notifications = 4,
    permission_other_sensors = 5,
    permission_clipboard_read = 6,
};
// Default leaves the decision to the engine, which may ask the user. A host that wants no prompt
// has to answer allow or deny.
enum permission_state : int { permission_state_default = 0, permission_state_allow = 1, permission_state_deny = 2 };
// Tells how much was lost. After browser_process_exited the controller and its web view have to be
// created again, while after render_process_exited a Reload can bring the page back.
enum process_failed_kind : int {
    browser_process_exited = 0,
    render_process_exited = 1,
    render_process_unresponsive = 2,
    frame_render_process_exited = 3,
};

// Named ahead because the interfaces refer to each other in a circle: the environment takes a
// handler whose Invoke takes an environment.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;

// ---- Environment and controller -------------------------------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // The id that QueryInterface compares. The structs carry no uuid attribute, so __uuidof does
    // not work on them and callers pass this constant. Being static, it takes no room in the
    // object or the vtable.
    static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    // Check error_code before using the pointer. The environment is only lent for the call, so an
    // implementation that keeps it must AddRef it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Environment* environment) = 0;
};

// The answer to CreateCoreWebView2Controller. It comes from the message loop some time after the
// request, so the parent window may have been resized or closed meanwhile.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Controller* controller) = 0;
};

// IUnknown fills slots 0 to 2, so the three methods here are slots 3, 4 and 5. Slots after the
// last one called can be left out, because a call needs only the right index, not the table's
// length.
struct ICoreWebView2Environment : IUnknown {
    static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    virtual HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // `headers`: "Name: value" lines joined by CR LF.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                                LPCWSTR reason_phrase, LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;
    // Texts returned through an LPWSTR* here and below are allocated by the runtime, and the
    // caller frees them with CoTaskMemFree. LPCWSTR parameters are only lent to the callee.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
};

// Ties the web view to a parent window: its place, visibility, zoom, focus and lifetime.
// get_CoreWebView2 is the 23rd method and therefore slot 25; losing any line above it would make
// that call land on another method.
struct ICoreWebView2Controller : IUnknown {
    static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
    // The host has to pass visibility on, for instance when its window is minimized, so that the
    // page can cut down its work.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    // A rectangle in the client area of the parent window, passed by value. The view does not
    // follow the parent's size by itself, so the host sets this again on WM_SIZE.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
    // 1.0 stands for 100 percent.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
    // The handler is typed as plain IUnknown because the event is not used. All interface pointers
    // have the same size, so the slot's call shape stays right, but a real subscription would
    // first need the handler's own interface declared.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
    // The runtime cannot see the parent move, so the host reports it, typically on WM_MOVE, to
    // keep popups and other separate windows in place.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Shuts the web view down. Calls on the controller and its view fail afterwards, so it belongs
    // at the end of the teardown.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The returned pointer carries a reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
};

// Switches in get and put pairs. BOOL is a 32-bit integer, so a getter needs a BOOL variable; the
// address of a C++ bool would be too small. The last setter is the 18th method, slot 20. Set these
// before the first Navigate, since a change generally applies from the next navigation on.
struct ICoreWebView2Settings : IUnknown {
    static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
    // Covers both directions: when off, the page cannot post to the host and WebMessageReceived
    // does not fire.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
    // Governs whether page script can reach objects added with AddHostObjectToScript.
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
    // Concerns only zooming by the user, such as Ctrl with the wheel; put_ZoomFactor works either
    // way.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
    // When off, a failed navigation leaves a blank page instead of the engine's error page, and
    // the host has to react to NavigationCompleted.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// ---- Event arguments -------------------------------------------------------------------------

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    // The event is raised again for a redirect, with the new address in get_Uri. A check on
    // addresses therefore has to judge each event and not just the first.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // Has to be called before Invoke returns, since the navigation goes ahead after that.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    static constexpr GUID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
    // Also false when the navigation was cancelled, so a false value does not by itself mean a
    // network error.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    // Offers a web view of the host's own as the target. To open nothing, or to open the address
    // elsewhere, put_Handled is enough.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
    // Without this, and without a window from put_NewWindow, the engine opens a popup window of
    // its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    static constexpr GUID iid{0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(permission_kind* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(permission_state* state) = 0;
    // The answer counts when it is set before Invoke returns; left alone, the state stays at
    // default and the engine decides.
    virtual HRESULT STDMETHODCALLTYPE put_State(permission_state state) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    static constexpr GUID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
    // The one slot declared. Read the kind first, as the right recovery differs between the
    // browser process and a render process.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(process_failed_kind* kind) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // The address of the document that posted the message.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    // Works for a message of any kind. The string hi arrives as JSON with its quotes, "hi",
    // whereas TryGetWebMessageAsString gives the two letters alone.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Fails (E_INVALIDARG) when the message is not a string.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

// The request behind a WebResourceRequested event. put_Uri holds its slot between the two getters,
// so it cannot be dropped even where nothing calls it.
struct ICoreWebView2WebResourceRequest : IUnknown {
    static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
};

// Made by the environment and handed back to the engine; the backend calls none of its methods.
struct ICoreWebView2WebResourceResponse : IUnknown {
    static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
    // Takes a response made by CreateWebResourceResponse. If none is set, the request continues to
    // the network as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    static constexpr GUID iid{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
    // The operation object is typed as IUnknown, so following a download's progress would need its
    // interface declared first.
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(IUnknown** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // Stops the download before a file is kept; it has to be set before Invoke returns.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    // Hides the engine's own download display. It does not stop the download, which is what
    // put_Cancel is for.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// ---- Event handlers: one Invoke each, (sender, arguments) -------------------------------------

template <class Args>
struct view_event_handler : IUnknown {
    using args_type = Args;
    // Slot 3 in each handler built from this template. The backend implements it and the runtime
    // calls it; sender and args are lent for the call, so keeping one takes an AddRef. args_type
    // lets generic code name the argument interface from the handler type alone.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, Args* args) = 0;
};

// Adds only an id to the template, so the vtable is unchanged. The id still has to be the right
// one, because the runtime may ask the handler for it through QueryInterface. The handler types
// below follow the same pattern.
struct ICoreWebView2NavigationStartingEventHandler : view_event_handler<ICoreWebView2NavigationStartingEventArgs> {
    static constexpr GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
};
struct ICoreWebView2NavigationCompletedEventHandler : view_event_handler<ICoreWebView2NavigationCompletedEventArgs> {
    static constexpr GUID iid{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
};
struct ICoreWebView2NewWindowRequestedEventHandler : view_event_handler<ICoreWebView2NewWindowRequestedEventArgs> {
    static constexpr GUID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
};
struct ICoreWebView2PermissionRequestedEventHandler : view_event_handler<ICoreWebView2PermissionRequestedEventArgs> {
    static constexpr GUID iid{0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
};
struct ICoreWebView2ProcessFailedEventHandler : view_event_handler<ICoreWebView2ProcessFailedEventArgs> {
    static constexpr GUID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
};
struct ICoreWebView2WebMessageReceivedEventHandler : view_event_handler<ICoreWebView2WebMessageReceivedEventArgs> {
    static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
};
struct ICoreWebView2WebResourceRequestedEventHandler : view_event_handler<ICoreWebView2WebResourceRequestedEventArgs> {
    static constexpr GUID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
};
struct ICoreWebView2DownloadStartingEventHandler : view_event_handler<ICoreWebView2DownloadStartingEventArgs> {
    static constexpr GUID iid{0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    // id names the added script and is what RemoveScriptToExecuteOnDocumentCreated expects. The
    // text is lent for the call, so copy it to keep it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR id) = 0;
};

// ---- The web view ------------------------------------------------------------------------------

struct ICoreWebView2 : IUnknown {
    // The 58 methods below fill slots 3 to 60. Unused ones stay in the list because both the calls
    // after them and the derived versions depend on their count.
    static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    // Returns the live settings object of this view with a reference for the caller to release;
    // there is nothing to write back.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Returns once the navigation is requested, not when the page has loaded. Success here means
    // only that the address was accepted, and the outcome arrives through NavigationCompleted.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
    // Subscribe before the first Navigate, or that navigation passes without being seen. The same
    // goes for the other events that must cover the first page.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                              event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(event_token token) = 0;
    // Frames' navigations use the same handler type as the top document's.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(event_token token) = 0;
    // Without a handler the engine applies its default, which can show the user a prompt.
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                              event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(event_token token) = 0;
    // The script runs in each document created from then on, ahead of the page's own scripts, but
    // not in the one already open. Registration completes asynchronously, so wait for the handler
    // before navigating if the first page needs the script.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // The result would go to the handler as JSON. A null handler suits a script whose result does
    // not matter.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream, IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    // The page receives the text as a plain string; PostWebMessageAsJson makes it receive a parsed
    // value instead. Both are dropped if web messages are switched off in the settings.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
    // Messages can come from whatever document is loaded, so a handler should look at get_Source
    // before acting on one.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                                 IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event, IUnknown** receiver) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
    // Subscribing is not enough: the event fires only for addresses that match a filter added with
    // AddWebResourceRequestedFilter.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(event_token token) = 0;
    // uri is a pattern in which * matches any run of characters and ? a single one. It is compared
    // with the whole address, so a prefix needs a * at its end.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, web_resource_context context) = 0;
    // Declared in full: the later versions below add their slots after these.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, web_resource_context context) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(event_token token) = 0;
};

// The later versions are reached by QueryInterface; each adds its slots after its parent's.
struct ICoreWebView2_2 : ICoreWebView2 {
    // Each version must declare its own id. Without this line the name would resolve to the
    // parent's, and QueryInterface would succeed with an object that need not have the added
    // slots. The methods below take slots 61 to 67.
    static constexpr GUID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** manager) = 0;
    // Leads from a view back to its environment, for example to call CreateWebResourceResponse in
    // a handler that knows only the sender.
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
};

// Takes slots 68 to 72. A runtime that lacks this version answers QueryInterface with
// E_NOINTERFACE, so the result has to be checked before use.
struct ICoreWebView2_3 : ICoreWebView2_2 {
    static constexpr GUID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) = 0;
    // Serves the files of a folder under a made-up host name, so that pages get an ordinary web
    // origin instead of file: addresses.
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder, int access) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;
};

// Its three methods are slots 73, 74 and 75. They come out right only because the whole chain of
// parents above is declared without gaps.
struct ICoreWebView2_4 : ICoreWebView2_3 {
    static constexpr GUID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown* handler, event_token* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(event_token token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           event_token* token) = 0;
};

// ---- The runtime's entry point --------------------------------------------------------------

// Exported by the runtime's client library (see runtime_discovery.h for where it lives):
// `use_own_loader` is 1, `runtime_type` 0 for an installed (Evergreen) runtime and 1 for a
// fixed-version folder, `options` may be null. The handler is called later, on this thread,
// from its message loop.
inline constexpr const char* create_environment_export = "CreateWebViewEnvironmentWithOptionsInternal";
using create_environment_fn =
    HRESULT(STDMETHODCALLTYPE*)(BOOL use_own_loader, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace korvel::shell::win32
