#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/Object.h"
#include "foundation/SharedBytes.h"

namespace foundation {

class Value;

// "Dictionary from text to object". Iteration is in ascending byte order of the
// keys (std::map), so serialised JSON and test output are deterministic.
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;
using ObjectRef = std::shared_ptr<Object>;

// A dynamically typed value: what a platform "object" may hold in a dictionary,
// an array or a JSON document. Bool and numbers are distinct kinds: true is never
// the integer 1, and JSON keeps them apart in both directions. Bytes are held by
// shared ownership (SharedBytes): copying a value that carries an image copies no pixels.
//
//   Dictionary reply = Value::parseJSON(R"({"live":"yes","score":0.9})")->dictionary();
//   if (const std::string* live = reply["live"].string()) ...
class Value {
public:
    enum class Kind { null, boolean, integer, real, string, bytes, array, dictionary, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(long i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(Bytes b) : storage_(SharedBytes(std::move(b))) {}
    Value(SharedBytes b) : storage_(std::move(b)) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}
    Value(ObjectRef o) : storage_(std::move(o)) {}
    template <class T>
    Value(std::shared_ptr<T> o) : storage_(ObjectRef(std::move(o))) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // Each accessor answers only for its own kind: boolean() of an integer is empty.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    // Integer or real, as a double.
    std::optional<double> number() const;
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Bytes* bytes() const {
        const SharedBytes* shared = std::get_if<SharedBytes>(&storage_);
        return shared ? &shared->bytes() : nullptr;
    }
    // The same bytes, shared rather than copied.
    const SharedBytes* sharedBytes() const { return std::get_if<SharedBytes>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage_); }
    const ObjectRef* object() const { return std::get_if<ObjectRef>(&storage_); }

    template <class T>
    std::shared_ptr<T> objectAs() const {
        const ObjectRef* o = object();
        return o ? std::dynamic_pointer_cast<T>(*o) : nullptr;
    }

    // JSON text in: fragments (a bare string, number, true) are allowed. Integers that
    // fit in 64 bits stay integers; other numbers become reals. Empty on malformed input,
    // with the reason in *error when given.
    static std::optional<Value> parseJSON(std::string_view text, std::string* error = nullptr);
    // Compact JSON text out (no spaces, no line breaks). Empty when the value holds
    // bytes, an object or a non-finite number, which JSON cannot represent.
    std::optional<std::string> toJSON() const;

    friend bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, SharedBytes, Array, Dictionary, ObjectRef>
        storage_;
};

// The value under key, or nullptr when absent.
const Value* find(const Dictionary& dictionary, const std::string& key);

}  // namespace foundation
