/*
 * Checks base64, percent escaping and date formatting against literal expected text. The encoders
 * are plain functions fed from tables or single strings, while the date test first pins the
 * process's time zone to UTC, since the formatter works in the current zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "foundation/Base64.h"
#include "foundation/DateFormatter.h"
#include "foundation/URLEncoding.h"
#include "support/ScopedEnvironment.h"

using namespace foundation;

namespace {

TEST(Base64Test, EncodesWithPaddingAndDecodesBack) {
    // The last row reaches the two symbols outside letters and digits: FB FF splits into 111110,
    // 111111 and 1111(00), that is 62, 63 and 60, giving "+/8" and one pad.
    const std::pair<const char*, const char*> rows[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : rows) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        auto back = base64Decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
}

TEST(Base64Test, RejectsMalformedText) {
    // In turn: a length that is not a multiple of four, too much padding, a foreign character,
    // padding before the data, and data after padding.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(URLEncodingTest, EscapesDelimitersPlusAndEquals) {
    EXPECT_EQ(percentEscapeQueryComponent("ab+/c=="), "ab%2B/c%3D%3D");
    EXPECT_EQ(percentEscapeQueryComponent(":#[]@!$&'()*,;"), "%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2C%3B");
    // Escaping works on UTF-8 bytes, so the one letter C3 A9 becomes two escapes.
    EXPECT_EQ(percentEscapeQueryComponent("a b\xc3\xa9~-._?"), "a%20b%C3%A9~-._?");
    EXPECT_EQ(percentDecode("ab%2B/c%3D%3D"), "ab+/c==");
    EXPECT_EQ(queryString({{"data", "x+y="}, {"k", "v"}}), "data=x%2By%3D&k=v");
}

TEST(DateFormatterTest, FormatsPatternInTheCurrentTimeZone) {
    // Destroyed in reverse order: TZ is restored first, then read again.
    struct ReadTimeZoneAgain {
        ~ReadTimeZoneAgain() { tzset(); }
    } readAgain;
    const kavori::testing::ScopedEnvironment utc("TZ", "UTC");
    // Makes the C library take up the changed TZ.
    tzset();
    // 2026-03-04 05:06:07.089 UTC
    const auto t = std::chrono::system_clock::from_time_t(1772600767) + std::chrono::milliseconds(89);
    DateFormatter f;
    f.setDateFormat("dd-MM-yyyy");
    EXPECT_EQ(f.string(t), "04-03-2026");
    f.setDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSS h a ''yy");
    EXPECT_EQ(f.string(t), "2026-03-04T05:06:07.089 5 AM '26");
}

}  // namespace
