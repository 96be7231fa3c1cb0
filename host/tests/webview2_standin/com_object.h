#pragma once
// COM plumbing of the stand-in: objects that answer one interface chain; references are held
// in the backend's own pointer type.
#include <windows.h>

#include <atomic>
#include <utility>

#include "win32_webview2/com.h"

namespace korvel::standin {

using shell::win32::com_ptr;

// A new reference for an out parameter.
template <class T>
T* copy_out(const com_ptr<T>& held) {
    if (held) held->AddRef();
    return held.get();
}

// Reference counting and QueryInterface for an object implementing `Interface` and its
// ancestors, whose IIDs `Derived::interface_ids` lists.
template <class Derived, class Interface>
class com_object : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        bool known = IsEqualIID(iid, IID_IUnknown);
        for (const GUID& each : Derived::interface_ids) known = known || IsEqualIID(iid, each);
        if (!known) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }

protected:
    com_object() = default;
    virtual ~com_object() = default;

private:
    std::atomic<ULONG> references_{1};
};

// A fresh object owned by the returned holder.
template <class T, class... Args>
com_ptr<T> make_com(Args&&... args) {
    return com_ptr<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace korvel::standin
