#pragma once

#include <cstdlib>
#include <cstdio>
#include <utility>
#include <variant>

namespace foundation {

// A value or the error that prevented it. No implicit conversion to bool:
// callers ask hasValue() so that a forgotten check reads as one.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    static Expected failure(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

    bool hasValue() const { return storage_.index() == 0; }

    const T& value() const& {
        check(hasValue(), "value() on a failed Expected");
        return std::get<0>(storage_);
    }
    T&& value() && {
        check(hasValue(), "value() on a failed Expected");
        return std::get<0>(std::move(storage_));
    }
    const E& error() const {
        check(!hasValue(), "error() on a successful Expected");
        return std::get<1>(storage_);
    }

private:
    template <std::size_t I, class V>
    Expected(std::in_place_index_t<I> index, V&& v) : storage_(index, std::forward<V>(v)) {}

    static void check(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "foundation::Expected: %s\n", what);
            std::abort();
        }
    }

    std::variant<T, E> storage_;
};

}  // namespace foundation
