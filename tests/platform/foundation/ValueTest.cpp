/*
 * Checks a variant value that holds null, booleans, numbers, text, bytes, arrays, dictionaries or
 * objects. The tests cover which kind each constructor picks, how copies and equality behave, and
 * the way to JSON text and back. A theme throughout is that booleans and numbers stay separate,
 * and that asking for the wrong kind gives an empty result.
 */
#include <gtest/gtest.h>

#include "foundation/Value.h"

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

namespace {

TEST(ValueTest, BoolAndNumbersAreDistinctKinds) {
    EXPECT_EQ(Value(true).kind(), Value::Kind::boolean);
    EXPECT_EQ(Value(1).kind(), Value::Kind::integer);
    EXPECT_EQ(Value(1.0).kind(), Value::Kind::real);
    EXPECT_FALSE(Value(1).boolean().has_value());
    EXPECT_FALSE(Value(true).integer().has_value());
    EXPECT_FALSE(Value(true).number().has_value());
    // An integer may be read as a number, the one widening tested here; the lines above show that
    // a boolean may not.
    EXPECT_EQ(Value(3).number(), 3.0);
    EXPECT_NE(Value(true), Value(1));
    // In C++ a pointer converts to bool more readily than to a string class, so literals need a
    // constructor of their own.
    EXPECT_EQ(Value("text").kind(), Value::Kind::string) << "a literal is text, not Bool";
}

TEST(ValueTest, CopiesShareBytesAndCompareByContent) {
    const Value image(foundation::Bytes(4096, 0x7E));
    const foundation::Dictionary images{{"fullImageData", image}};
    const Value copied = images.at("fullImageData");
    EXPECT_EQ(copied.bytes(), image.bytes()) << "copying a value copies no bytes";
    EXPECT_EQ(copied, Value(foundation::Bytes(4096, 0x7E))) << "equal contents are equal values";
    // The lengths are equal, so a comparison by size alone would fail here.
    EXPECT_NE(copied, Value(foundation::Bytes(4096, 0x7F)));
    // Empty bytes are still a bytes value, so the accessor has something to point to.
    EXPECT_EQ(Value(foundation::Bytes{}).bytes()->size(), 0u);
}

TEST(ValueTest, JsonRoundTripKeepsBoolApartFromNumbers) {
    // Written without spaces and with sorted keys so that the output can be compared character for
    // character.
    const std::string text = R"({"a":true,"b":1,"c":1.5,"d":"x","e":null,"f":[false,0],"g":{"h":-7}})";
    auto v = Value::parseJSON(text);
    ASSERT_TRUE(v);
    const Dictionary& d = *v->dictionary();
    EXPECT_EQ(d.at("a").kind(), Value::Kind::boolean);
    EXPECT_EQ(d.at("b").kind(), Value::Kind::integer);
    EXPECT_EQ(d.at("c").kind(), Value::Kind::real);
    EXPECT_TRUE(d.at("e").isNull());
    // Next to it in the array stands 0, the number a boolean is most easily confused with.
    EXPECT_EQ(d.at("f").array()->at(0).kind(), Value::Kind::boolean);
    EXPECT_EQ(v->toJSON(), text) << "compact output, keys in ascending order";
}

TEST(ValueTest, ParsingAllowsFragments) {
    EXPECT_EQ(*Value::parseJSON(R"("bare")"), Value("bare"));
    EXPECT_EQ(*Value::parseJSON("42"), Value(42));
    EXPECT_EQ(*Value::parseJSON("true"), Value(true));
    EXPECT_TRUE(Value::parseJSON("null")->isNull());
}

TEST(ValueTest, MalformedJsonIsRefusedWithAReason) {
    // In turn: no text, an unclosed object, a missing member value, an unclosed array, a byte that
    // is not valid UTF-8, and a cut-off literal.
    for (const char* bad : {"", "{", R"({"a":})", "[1,2", "\"\xff\"", "tru"}) {
        std::string error;
        EXPECT_FALSE(Value::parseJSON(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(ValueTest, VeryDeepNestingIsRefusedNotRecursed) {
    // The brackets balance, so depth is the one reason to refuse. A parser that called itself for
    // each level could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(Value::parseJSON(deep));
}

TEST(ValueTest, WhatJsonCannotHoldDoesNotSerialise) {
    EXPECT_FALSE(Value(foundation::Bytes{1, 2}).toJSON());
    // The infinity sits inside a dictionary, so a failure deep down has to make the whole call
    // fail.
    EXPECT_FALSE(Value(Dictionary{{"x", Value(std::numeric_limits<double>::infinity())}}).toJSON());
    EXPECT_FALSE(Value(std::string("\xff")).toJSON()) << "invalid UTF-8";
}

// Gives objectAs a concrete type to look for.
struct Thing : foundation::Object {};

TEST(ValueTest, ObjectsKeepTheirIdentity) {
    auto thing = std::make_shared<Thing>();
    Value v(thing);
    EXPECT_EQ(v.objectAs<Thing>(), thing);
    // A value of another kind yields null.
    EXPECT_EQ(Value(1).objectAs<Thing>(), nullptr);
}

}  // namespace
