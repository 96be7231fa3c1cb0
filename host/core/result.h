#pragma once
// A value or the exact error text the caller must show.
#include <string>
#include <utility>
#include <variant>

namespace korvel {

struct error {
    std::string message;
};

inline error fail(std::string message) { return error{std::move(message)}; }

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    result(error e) : state_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error_text() const { return std::get<1>(state_).message; }
    error take_error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, error> state_;
};

template <>
class [[nodiscard]] result<void> {
public:
    result() = default;
    result(error e) : error_(std::move(e)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const std::string& error_text() const { return error_.message; }
    error take_error() && { return std::move(error_); }

private:
    error error_;
    bool failed_ = false;
};

}  // namespace korvel
