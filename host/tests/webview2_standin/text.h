#pragma once
// Text across the COM boundary: UTF-8 inside the stand-in, task-allocated UTF-16 outside.
#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/utf8_path.h"

namespace korvel::standin {

inline std::wstring wide_of(std::string_view text) { return platform::path_from_utf8(text).wstring(); }

inline std::string utf8_of(const wchar_t* text) {
    return text ? platform::path_to_utf8(std::filesystem::path(std::wstring(text))) : std::string();
}

// An out string the caller frees with CoTaskMemFree, as the engine's are.
inline HRESULT out_text(std::string_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::wstring wide = wide_of(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, wide.c_str(), bytes);
    return S_OK;
}

inline HRESULT out_flag(bool value, BOOL* out) {
    if (!out) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
}

}  // namespace korvel::standin
