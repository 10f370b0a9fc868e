#pragma once

#include <cstdlib>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

namespace foundation {

struct Error;

namespace detail {
inline void checkExpected(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "foundation::Expected: %s\n", what);
        std::abort();
    }
}
}  // namespace detail

// A value or the error that prevented it. No implicit conversion to bool:
// callers ask hasValue() so that a forgotten check reads as one.
// Expected<void> is the result of an operation that gives nothing but can fail:
//
//   if (auto locked = device->lockForConfiguration(); !locked.hasValue()) report(locked.error());
template <class T, class E = Error>
class [[nodiscard]] Expected {
public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    static Expected failure(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

    bool hasValue() const { return storage_.index() == 0; }

    const T& value() const& {
        detail::checkExpected(hasValue(), "value() on a failed Expected");
        return std::get<0>(storage_);
    }
    T&& value() && {
        detail::checkExpected(hasValue(), "value() on a failed Expected");
        return std::get<0>(std::move(storage_));
    }
    const E& error() const {
        detail::checkExpected(!hasValue(), "error() on a successful Expected");
        return std::get<1>(storage_);
    }

private:
    template <std::size_t I, class V>
    Expected(std::in_place_index_t<I> index, V&& v) : storage_(index, std::forward<V>(v)) {}

    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    static Expected failure(E error) {
        Expected result;
        result.error_.emplace(std::move(error));
        return result;
    }

    bool hasValue() const { return !error_.has_value(); }

    const E& error() const {
        detail::checkExpected(!hasValue(), "error() on a successful Expected");
        return *error_;
    }

private:
    std::optional<E> error_;
};

}  // namespace foundation
