/*
 * Translates EXIF metadata both ways between exiv2's tag list and a nested properties dictionary.
 * kGroups and kRenames serve both directions, so a name that was read can be written back. read()
 * turns each datum into a number, text or array with toProperty(). write() starts from empty data,
 * reshapes degrees and altitudes, and hands each entry to add(), which has valueText() render it
 * as text and exiv2 parse that text as the tag's default type. An entry that does not convert is
 * dropped on its own and the others carry on. prepareLibrary() has to run before exiv2 is used.
 */
#include "imageio/ExifProperties.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include <mutex>

#include <exiv2/error.hpp>
#include <exiv2/value.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "imageio/CGImageProperties.h"

namespace imageio {

namespace {

using foundation::Dictionary;
using foundation::Value;

struct Group {
    const char* dictionaryKey;
    const char* exivGroup;   // the group of "Exif.<group>.<tag>"
    const char* namePrefix;  // what exiv2's tag names add to ours
};

constexpr Group kGroups[] = {
    {kCGImagePropertyTIFFDictionary, "Image", ""},
    {kCGImagePropertyExifDictionary, "Photo", ""},
    {kCGImagePropertyGPSDictionary, "GPSInfo", "GPS"},
};

// Property names that are not exiv2's tag name with the group's prefix.
struct Rename {
    const char* group;
    const char* property;
    const char* tag;
};

// Searched by property when writing and by tag when reading, so within a group neither column may
// repeat. "GPSVersion" needs its row because the prefix rule alone would look for "GPSGPSVersion".
constexpr Rename kRenames[] = {
    {"Photo", "FocalLenIn35mmFilm", "FocalLengthIn35mmFilm"},
    {"Photo", "SubsecTime", "SubSecTime"},
    {"Photo", "SubsecTimeOriginal", "SubSecTimeOriginal"},
    {"Photo", "SubsecTimeDigitized", "SubSecTimeDigitized"},
    {"GPSInfo", "GPSVersion", "GPSVersionID"},
};

std::string tagName(const Group& group, const std::string& property) {
    for (const Rename& r : kRenames)
        if (property == r.property && std::string(group.exivGroup) == r.group) return r.tag;
    return group.namePrefix + property;
}

// The reverse of tagName(), again with the renames tried first: "GPSLatitude" becomes "Latitude"
// by the prefix rule, which would turn "GPSVersionID" into "VersionID" if it had no row.
std::string propertyName(const Group& group, const std::string& tag) {
    for (const Rename& r : kRenames)
        if (tag == r.tag && std::string(group.exivGroup) == r.group) return r.property;
    const std::string prefix = group.namePrefix;
    if (!prefix.empty() && tag.rfind(prefix, 0) == 0) return tag.substr(prefix.size());
    return tag;
}

bool isDegrees(const std::string& gpsTag) {
    return gpsTag == "GPSLatitude" || gpsTag == "GPSLongitude" || gpsTag == "GPSDestLatitude" ||
           gpsTag == "GPSDestLongitude";
}

// The closest fraction with a denominator up to a million (continued fractions), so
// 1/30 s stays 1/30.
std::pair<std::int64_t, std::int64_t> toFraction(double v) {
    if (!std::isfinite(v)) return {0, 1};
    const bool negative = v < 0;
    double x = std::abs(v);
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    if (x >= kLimit) return {negative ? -static_cast<std::int64_t>(kLimit) : static_cast<std::int64_t>(kLimit), 1};
    // h1/k1 is the latest convergent and h0/k0 the one before it. For 1/30 the first round has a =
    // 0 and gives 0/1, rest becomes 30, and the second round gives (30*0+1)/(30*1+0) = 1/30.
    std::int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double rest = x;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(rest);
        // The next convergent must stay within the bounds; checked before multiplying,
        // since the terms of an almost exact fraction grow without limit.
        if (a * static_cast<double>(h1) + static_cast<double>(h0) > kLimit ||
            a * static_cast<double>(k1) + static_cast<double>(k0) > 1000000) {
            break;
        }
        const std::int64_t ai = static_cast<std::int64_t>(a);
        const std::int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        // An exact hit ends here, before the next line would divide by zero or by rounding noise.
        if (rest - a < 1e-12) break;
        rest = 1 / (rest - a);
    }
    if (k1 == 0) return {0, 1};
    return {negative ? -h1 : h1, k1};
}

std::string rationalText(double v) {
    const auto [n, d] = toFraction(v);
    return std::to_string(n) + "/" + std::to_string(d);
}

// Items of a multi-value text, separated by single blanks. (Appending in two steps keeps
// GCC 12's -Wrestrict false positive on "literal" + std::string&& away.)
void appendItem(std::string& text, const std::string& item) {
    if (!text.empty()) text += ' ';
    text += item;
}

// A dictionary value as the text exiv2 reads for a tag of this type; empty when it does not fit.
std::string valueText(const Value& value, Exiv2::TypeId type) {
    // A lone value is handled as a list of one, so the numeric cases below take scalars and arrays
    // alike. The pointers refer into value and own nothing.
    std::vector<const Value*> items;
    if (const foundation::Array* a = value.array()) {
        for (const Value& v : *a) items.push_back(&v);
    } else {
        items.push_back(&value);
    }
    switch (type) {
        case Exiv2::asciiString:
            if (const std::string* s = value.string()) return *s;
            if (auto n = value.integer()) return std::to_string(*n);
            return {};
        case Exiv2::comment:
            if (const std::string* s = value.string()) return "charset=Ascii " + *s;
            return {};
        case Exiv2::unsignedRational:
        case Exiv2::signedRational: {
            std::string text;
            for (const Value* v : items) {
                auto n = v->number();
                // One item that does not fit drops the whole entry, since a gap would move the
                // later items to the wrong place.
                if (!n || (type == Exiv2::unsignedRational && *n < 0)) return {};
                appendItem(text, rationalText(*n));
            }
            return text;
        }
        case Exiv2::undefined:
            // Text is stored as its byte values: "0230" becomes "48 50 51 48". An array of those
            // numbers, the form toProperty() gives for several bytes, falls through to the integer
            // case and yields the same text.
            if (const std::string* s = value.string()) {
                std::string text;
                for (unsigned char c : *s) appendItem(text, std::to_string(c));
                return text;
            }
            if (const foundation::Bytes* b = value.bytes()) {
                std::string text;
                for (std::uint8_t c : *b) appendItem(text, std::to_string(c));
                return text;
            }
            [[fallthrough]];
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong: {
            std::string text;
            for (const Value* v : items) {
                auto n = v->number();
                // Whole numbers only, and only those a 64-bit integer holds (no infinities).
                if (!n || *n != std::floor(*n) || !(std::abs(*n) < 9.2e18)) return {};
                appendItem(text, std::to_string(static_cast<std::int64_t>(*n)));
            }
            return text;
        }
        default:
            return {};
    }
}

// A zero denominator reads as 0 instead of being divided by, so the result is always finite.
double rationalAt(const Exiv2::Value& v, long i) {
    const Exiv2::Rational r = v.toRational(i);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

std::optional<Value> toProperty(const Exiv2::Exifdatum& datum, const std::string& tag) {
    const Exiv2::Value& v = datum.value();
    const long count = v.count();
    if (count <= 0) return std::nullopt;
    switch (v.typeId()) {
        case Exiv2::asciiString: {
            std::string s = v.toString();
            while (!s.empty() && s.back() == '\0') s.pop_back();
            return Value(s);
        }
        case Exiv2::comment:
            return Value(static_cast<const Exiv2::CommentValue&>(v).comment());
        case Exiv2::unsignedRational:
        case Exiv2::signedRational: {
            // Degrees, minutes and seconds fold into one decimal number: 48, 51 and 29.6 give 48 +
            // 0.85 + 0.00822 = 48.85822. With another item count the rationals are passed on as
            // they are.
            if (isDegrees(tag) && count == 3)
                return Value(rationalAt(v, 0) + rationalAt(v, 1) / 60 + rationalAt(v, 2) / 3600);
            if (count == 1) return Value(rationalAt(v, 0));
            foundation::Array a;
            for (long i = 0; i < count; ++i) a.emplace_back(rationalAt(v, i));
            return Value(std::move(a));
        }
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::undefined: {
            if (count == 1) return Value(static_cast<long long>(v.toLong(0)));
            if (count > 4096) return std::nullopt;  // blobs (maker notes) are not properties
            foundation::Array a;
            for (long i = 0; i < count; ++i) a.emplace_back(static_cast<long long>(v.toLong(i)));
            return Value(std::move(a));
        }
        default:
            return std::nullopt;
    }
}

// Adds one tag, or silently nothing. The key's default type decides both how valueText() words the
// value and how exiv2 parses it, so the two must use the same type. exif.add() stores a copy, and
// v frees its own value on return.
void add(Exiv2::ExifData& exif, const std::string& keyText, const Value& value) {
    try {
        const Exiv2::ExifKey key(keyText);
        const std::string text = valueText(value, key.defaultTypeId());
        if (text.empty()) return;
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(key.defaultTypeId());
        // A non-zero result means exiv2 could not parse the text as this type, for instance 70000
        // for a 16-bit tag.
        if (v->read(text) != 0) return;
        exif.add(key, v.get());
    } catch (const std::exception&) {
        // Not a tag exiv2 knows: the entry is left out.
    }
}

}  // namespace

// Calls that arrive during the first one wait for it, so no thread goes on to exiv2 while the
// setup is half done.
void ExifProperties::prepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // exiv2 prints warnings about damaged files to stderr; input here is untrusted and
        // its failures are reported as values. Its XMP toolkit must be set up once, before threads.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

void ExifProperties::read(const Exiv2::ExifData& exif, Dictionary& properties) {
    for (const Group& group : kGroups) {
        Dictionary dictionary;
        for (const Exiv2::Exifdatum& datum : exif) {
            if (datum.groupName() != group.exivGroup) continue;
            const std::string tag = datum.tagName();
            // exiv2 names a tag it does not know by its hexadecimal number, such as 0x1234, which
            // is no property name.
            if (tag == "MakerNote" || tag.rfind("0x", 0) == 0) continue;
            try {
                if (auto value = toProperty(datum, tag)) dictionary[propertyName(group, tag)] = std::move(*value);
            } catch (const std::exception&) {
                // A value exiv2 cannot convert is left out.
            }
        }
        if (!dictionary.empty()) properties[group.dictionaryKey] = Value(std::move(dictionary));
    }
    // The top-level entry repeats the tag that "{TIFF}" also holds, but only when it lies within 1
    // to 8. The count is checked first because toLong(0) needs an item.
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() >= 1) {
        const long o = orientation->toLong(0);
        if (o >= 1 && o <= 8) properties[kCGImagePropertyOrientation] = Value(static_cast<long long>(o));
    }
}

Exiv2::ExifData ExifProperties::write(const Dictionary& properties) {
    Exiv2::ExifData exif;
    for (const Group& group : kGroups) {
        const Value* entry = foundation::find(properties, group.dictionaryKey);
        const Dictionary* dictionary = entry ? entry->dictionary() : nullptr;
        if (!dictionary) continue;
        const bool gps = std::string(group.exivGroup) == "GPSInfo";
        for (const auto& [name, value] : *dictionary) {
            if (!gps && name == kCGImagePropertyOrientation) continue;
            const std::string tag = tagName(group, name);
            if (gps && isDegrees(tag)) {
                // Degrees, minutes and seconds, non-negative; the reference carries the sign.
                const auto degrees = value.number();
                // toFraction() turns a non-finite number into 0/1, so without this test a NaN
                // would be written as a real position at 0 degrees.
                if (!degrees || !std::isfinite(*degrees)) continue;
                const double a = std::abs(*degrees);
                // For 12.5125 this gives d = 12, m = floor(30.75) = 30 and s = (0.5125 - 0.5) *
                // 3600 = 45. Rounding s to four decimals removes floating-point noise, so that
                // toFraction() finds 45/1; the step of 0.0001 seconds is about 3 mm of latitude.
                const double d = std::floor(a), m = std::floor((a - d) * 60), s = (a - d - m / 60) * 3600;
                add(exif, "Exif.GPSInfo." + tag,
                    Value(foundation::Array{Value(d), Value(m), Value(std::round(s * 10000) / 10000)}));
                continue;
            }
            if (gps && tag == "GPSAltitude") {
                // EXIF altitudes are unsigned; below sea level is a reference of 1.
                const auto metres = value.number();
                if (!metres || !std::isfinite(*metres)) continue;
                add(exif, "Exif.GPSInfo.GPSAltitude", Value(std::abs(*metres)));
                // A reference given by the caller wins; 1 is added only when there is none. So
                // -12.5 alone becomes an altitude of 25/2 with reference 1.
                if (*metres < 0 && !foundation::find(*dictionary, kCGImagePropertyGPSAltitudeRef))
                    add(exif, "Exif.GPSInfo.GPSAltitudeRef", Value(1));
                continue;
            }
            add(exif, std::string("Exif.") + group.exivGroup + "." + tag, value);
        }
    }
    if (const Value* orientation = foundation::find(properties, kCGImagePropertyOrientation)) {
        const auto o = orientation->number();
        // The cast cuts off a fraction, so 6.7 is written as 6. A value outside 1 to 8 leaves the
        // result without an orientation tag.
        if (o && *o >= 1 && *o <= 8) add(exif, "Exif.Image.Orientation", Value(static_cast<long long>(*o)));
    }
    exif.sortByKey();
    return exif;
}

}  // namespace imageio
