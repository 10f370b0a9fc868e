/*
 * Converts between JSON text and the dynamic value type, with nlohmann's tree as the step in
 * between. Parsing builds that tree under a depth limit and then copies it recursively into
 * values; writing builds a tree from the value and dumps it without spaces. Failures of the
 * library are caught here and come back as an empty optional.
 */
#include "foundation/Value.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace foundation {

namespace {

using Json = nlohmann::json;

// Recurses once per nesting level, so it relies on the depth limit that parseJSON applies
// beforehand.
Value fromJson(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return Value();
    case Json::value_t::boolean:
        return Value(j.get<bool>());
    case Json::value_t::number_integer:
        return Value(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        // The library stores non-negative integers as unsigned. Those up to INT64_MAX stay
        // integers; 9223372036854775808 is one too large and becomes a real, possibly rounded.
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
        return Value(static_cast<double>(u));
    }
    case Json::value_t::number_float:
        return Value(j.get<double>());
    case Json::value_t::string:
        return Value(j.get<std::string>());
    case Json::value_t::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(fromJson(e));
        return Value(std::move(a));
    }
    case Json::value_t::object: {
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), fromJson(it.value()));
        return Value(std::move(d));
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return Value();
}

// Returns false as soon as any nested element has no JSON form. out may then be partly filled, so
// the caller must discard it.
bool toJson(const Value& v, Json& out) {
    switch (v.kind()) {
    case Value::Kind::null:
        out = nullptr;
        return true;
    case Value::Kind::boolean:
        out = *v.boolean();
        return true;
    case Value::Kind::integer:
        out = *v.integer();
        return true;
    case Value::Kind::real: {
        const double d = *v.number();
        // The library would write NaN or infinity as null, silently changing the value, so they
        // are refused here.
        if (!std::isfinite(d)) return false;
        out = d;
        return true;
    }
    case Value::Kind::string:
        out = *v.string();
        return true;
    case Value::Kind::array: {
        out = Json::array();
        for (const Value& e : *v.array()) {
            Json je;
            if (!toJson(e, je)) return false;
            out.push_back(std::move(je));
        }
        return true;
    }
    case Value::Kind::dictionary: {
        out = Json::object();
        for (const auto& [k, e] : *v.dictionary()) {
            Json je;
            if (!toJson(e, je)) return false;
            out[k] = std::move(je);
        }
        return true;
    }
    case Value::Kind::bytes:
    case Value::Kind::object:
        return false;
    }
    return false;
}

}  // namespace

std::optional<bool> Value::boolean() const {
    if (const bool* b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_)) return *i;
    return std::nullopt;
}

// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
std::optional<double> Value::number() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&storage_)) return *d;
    return std::nullopt;
}

std::optional<Value> Value::parseJSON(std::string_view text, std::string* error) {
    // Deep nesting is refused rather than recursed into without bound.
    constexpr int kMaxDepth = 512;
    int depth = 0;
    bool tooDeep = false;
    Json::parser_callback_t limit = [&](int d, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            depth = d;
            // Depth counts from 0 at the outermost container, so 512 nested levels pass and the
            // 513th, at depth 512, sets the flag. The flag stays set, so whatever follows is
            // refused as well.
            if (depth >= kMaxDepth) tooDeep = true;
        }
        return !tooDeep;
    };
    try {
        Json j = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/true);
        // A refusal by the callback drops elements without throwing, so without this check a
        // document missing its deep parts would look like a success.
        if (tooDeep) {
            if (error) *error = "JSON nested deeper than 512 levels";
            return std::nullopt;
        }
        return fromJson(j);
    } catch (const Json::exception& e) {
        // Syntax errors arrive here, as do numbers too large for a double.
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<std::string> Value::toJSON() const {
    Json j;
    if (!toJson(*this, j)) return std::nullopt;
    try {
        return j.dump();
    } catch (const Json::exception&) {
        // Invalid UTF-8 in a text.
        return std::nullopt;
    }
}

// The pointer refers to the dictionary's own entry and dies with it. A key that holds null still
// gives a non-null pointer, which sets it apart from an absent key.
const Value* find(const Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace foundation
