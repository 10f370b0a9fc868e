/*
 * Turns the loosely typed values of one archived element into strings, rectangles, sizes, colours
 * and fonts. The static converters share one contract: they return nothing when the form does not
 * fit, and they record nothing themselves, so a caller with a key has to call noteProblem. Only
 * decodeString does both steps here. Rectangles, sizes and colours given as arrays pass through
 * the same number reader, which checks length and element type.
 */
#include "uikit/NSCoder.h"

#include <map>

namespace uikit {

using foundation::Value;
using graphics::UIColor;

NSCoder::NSCoder(std::string elementId, std::string className, foundation::Dictionary properties,
                 std::shared_ptr<const foundation::Bundle> bundle)
    : elementId_(std::move(elementId)),
      className_(std::move(className)),
      properties_(std::move(properties)),
      bundle_(std::move(bundle)) {}

const Value* NSCoder::value(const std::string& key) const { return foundation::find(properties_, key); }

// Const because decoding works on a const coder; the list it appends to is mutable. Repeated calls
// for one key add repeated entries.
void NSCoder::noteProblem(const std::string& key, const std::string& expected) const {
    problems_.push_back(key + ": expected " + expected);
}

namespace {
// All or nothing: a length outside the two inclusive bounds or a single element that is not a
// number rejects the whole array, so callers may index up to minCount without checking.
std::optional<std::vector<double>> numbers(const Value& v, std::size_t minCount, std::size_t maxCount) {
    const foundation::Array* a = v.array();
    if (!a || a->size() < minCount || a->size() > maxCount) return std::nullopt;
    std::vector<double> out;
    for (const Value& e : *a) {
        auto n = e.number();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> NSCoder::decodeString(const std::string& key) const {
    const Value* v = value(key);
    if (!v) return std::nullopt;
    // A missing key returned above without a note, so only a value that is present but not text
    // counts as a problem.
    if (!v->string()) noteProblem(key, "a string");
    return v->string() ? std::optional(*v->string()) : std::nullopt;
}

std::optional<graphics::CGRect> NSCoder::rectFromValue(const Value& v) {
    auto n = numbers(v, 4, 4);
    if (!n) return std::nullopt;
    return graphics::CGRect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::optional<graphics::CGSize> NSCoder::sizeFromValue(const Value& v) {
    auto n = numbers(v, 2, 2);
    if (!n) return std::nullopt;
    return graphics::CGSize{(*n)[0], (*n)[1]};
}

std::optional<UIColor> NSCoder::colorFromValue(const Value& v) {
    // The array form is tried first. Components are passed on as they are, without a range check
    // here, and three numbers mean full opacity.
    if (auto n = numbers(v, 3, 4)) {
        return UIColor((*n)[0], (*n)[1], (*n)[2], n->size() == 4 ? (*n)[3] : 1.0);
    }
    const std::string* s = v.string();
    if (!s) return std::nullopt;
    static const std::map<std::string, UIColor> named = {
        {"black", UIColor::black()},       {"white", UIColor::white()},   {"clear", UIColor::clear()},
        {"red", UIColor::red()},           {"green", UIColor::green()},   {"blue", UIColor::blue()},
        {"yellow", UIColor::yellow()},     {"orange", UIColor::orange()}, {"gray", UIColor::gray()},
        {"lightGray", UIColor::lightGray()}, {"darkGray", UIColor::darkGray()},
    };
    if (auto it = named.find(*s); it != named.end()) return it->second;
    // Checking the length before the first character keeps the empty string from being indexed,
    // and fixes the digit count for the loop below.
    if (s->size() != 7 && s->size() != 9) return std::nullopt;
    if ((*s)[0] != '#') return std::nullopt;
    double c[4] = {0, 0, 0, 1};
    // Each pass reads the two digits after position i, so i / 2 is the component. "#FF8000" gives
    // 255/255 = 1, 128/255 = about 0.502 and 0; the loop stops at i = 6 and alpha keeps its preset
    // 1.
    for (std::size_t i = 0; i + 1 < s->size(); i += 2) {
        auto hi = hexDigit((*s)[i + 1]);
        auto lo = hexDigit((*s)[i + 2]);
        if (!hi || !lo) return std::nullopt;
        c[i / 2] = (*hi * 16 + *lo) / 255.0;
    }
    return UIColor(c[0], c[1], c[2], c[3]);
}

std::optional<UIFont> NSCoder::fontFromValue(const Value& v) {
    const foundation::Dictionary* d = v.dictionary();
    if (!d) return std::nullopt;
    const Value* size = foundation::find(*d, "size");
    // Size is the one required entry and must be above zero; family and weight have defaults.
    if (!size || !size->number() || *size->number() <= 0) return std::nullopt;
    std::string family = UIFont::kSystemFamily;
    if (const Value* f = foundation::find(*d, "family")) {
        if (!f->string()) return std::nullopt;
        family = *f->string();
    }
    UIFont::Weight weight = UIFont::Weight::regular;
    if (const Value* w = foundation::find(*d, "weight")) {
        static const std::map<std::string, UIFont::Weight> weights = {{"regular", UIFont::Weight::regular},
                                                                      {"medium", UIFont::Weight::medium},
                                                                      {"semibold", UIFont::Weight::semibold},
                                                                      {"bold", UIFont::Weight::bold}};
        // An unknown weight name fails the whole font instead of falling back to regular, so a
        // misspelling can be reported by the caller.
        if (!w->string() || !weights.count(*w->string())) return std::nullopt;
        weight = weights.at(*w->string());
    }
    return UIFont(family, *size->number(), weight);
}

}  // namespace uikit
