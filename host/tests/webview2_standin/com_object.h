#pragma once
// COM plumbing of the stand-in: objects that answer one interface chain, and a holder that
// owns one reference.
#include <windows.h>

#include <atomic>
#include <utility>

namespace korvel::standin {

template <class T>
class com_ptr {
public:
    com_ptr() = default;
    // Takes over a reference the caller owns.
    static com_ptr adopt(T* raw) {
        com_ptr held;
        held.raw_ = raw;
        return held;
    }
    // Adds a reference of its own.
    static com_ptr share(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    com_ptr(const com_ptr& other) : raw_(other.raw_) {
        if (raw_) raw_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~com_ptr() {
        if (raw_) raw_->Release();
    }
    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    // A new reference for an out parameter.
    T* copy_out() const {
        if (raw_) raw_->AddRef();
        return raw_;
    }

private:
    T* raw_ = nullptr;
};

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
