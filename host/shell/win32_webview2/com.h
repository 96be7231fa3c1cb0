#pragma once
// COM for the backend: one owning pointer (AddRef and Release only here), event handlers as
// small objects around a callable, HRESULTs as result values, wide strings at the edge.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "platform/utf8_path.h"
#include "platform/win32_text.h"

namespace korvel::shell::win32 {

template <class T>
class com_ptr {
public:
    com_ptr() = default;
    com_ptr(std::nullptr_t) {}
    // Takes a reference the caller already owns (an out parameter's).
    static com_ptr adopt(T* raw) {
        com_ptr p;
        p.ptr_ = raw;
        return p;
    }
    // Adds a reference of its own (an argument lent for the length of a call).
    static com_ptr share(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    com_ptr(const com_ptr& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~com_ptr() { reset(); }

    void reset() {
        if (auto* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out parameters: releases what is held and lends the slot.
    T** put() {
        reset();
        return &ptr_;
    }

    // The same object as interface U, when it has it.
    template <class U>
    com_ptr<U> query() const {
        com_ptr<U> out;
        if (ptr_) ptr_->QueryInterface(U::iid, reinterpret_cast<void**>(out.put()));
        return out;
    }

private:
    T* ptr_ = nullptr;
};

// A string the engine allocated with CoTaskMemAlloc, as UTF-8; freed here.
inline std::string take_engine_string(LPWSTR text) {
    if (!text) return {};
    std::string out = platform::utf8_from_wide(text, static_cast<int>(wcslen(text)));
    CoTaskMemFree(text);
    return out;
}

inline std::wstring wide(std::string_view utf8) { return platform::path_from_utf8(utf8).wstring(); }

inline std::string hresult_text(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return platform::windows_error_text(static_cast<DWORD>(hr)) + " (" + code + ")";
}

// The call's result as a value: ok, or "<what>: <system text> (0x…)".
inline result<void> checked(HRESULT hr, std::string_view what) {
    if (SUCCEEDED(hr)) return {};
    return fail(std::string(what) + ": " + hresult_text(hr));
}

// An object implementing the one interface `I`, whose only method is Invoke(sender, args) for an
// event or Invoke(error, result) for a completed call, by calling `f` (which answers an HRESULT).
// Reference counted like any COM object: the engine keeps it as long as it needs it.
template <class I, class Sender, class Args, class F>
class invoke_handler final : public I {
public:
    explicit invoke_handler(F f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, I::iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Sender sender, Args args) override { return f_(sender, args); }

private:
    F f_;
    std::atomic<ULONG> count_{1};
};

// make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, Args*>(lambda)
template <class I, class Sender, class Args, class F>
com_ptr<I> make_handler(F f) {
    return com_ptr<I>::adopt(new invoke_handler<I, Sender, Args, F>(std::move(f)));
}

}  // namespace korvel::shell::win32
