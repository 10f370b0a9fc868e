/*
 * Checks the bytes of a multipart form body. Parts are appended in memory or as file paths, then
 * encode() joins them with the form's boundary, and contentLength() must announce the same number
 * of bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "net/MultipartFormData.h"
#include "support/TempDir.h"

namespace {

TEST(MultipartFormDataTest, EncodesPartsInOrderWithTheirHeaders) {
    net::MultipartFormData form;
    form.append("yes", "isBackCamera");
    form.append(foundation::Bytes{0xFF, 0xD8, 0x00, 0xFF}, "image", "image.jpg", "image/jpeg");
    const std::string b = form.boundary();
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=" + b);

    const auto body = form.encode();
    ASSERT_TRUE(body.hasValue());
    // Each part opens with "--" and the boundary, and the last boundary is closed by a further
    // "--". The image bytes contain a zero, so their string is built with an explicit length of 4;
    // without it the text would end after two bytes.
    const std::string expected = "--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"isBackCamera\"\r\n\r\nyes\r\n"
                                 "--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"image.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n" +
                                 std::string("\xFF\xD8\x00\xFF", 4) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(body.value(), expected);
    ASSERT_TRUE(form.contentLength().hasValue());
    EXPECT_EQ(form.contentLength().value(), expected.size());
}

TEST(MultipartFormDataTest, NamesCannotBreakOutOfTheirHeader) {
    net::MultipartFormData form;
    // The quote becomes %22 and the line break %0D%0A, which keeps the whole name inside its
    // quotes on one header line.
    form.append("v", "a\"b\r\nX-Injected: 1");
    const std::string body = form.encode().value();
    EXPECT_THAT(body, ::testing::HasSubstr("name=\"a%22b%0D%0AX-Injected: 1\""));
    EXPECT_THAT(body, ::testing::Not(::testing::HasSubstr("\r\nX-Injected")));
}

TEST(MultipartFormDataTest, FilePartsStreamFromDiskAndAMissingFileFails) {
    kavori::testing::TempDir dir;
    const auto path = dir.path() / "part.bin";
    // The temporary stream is closed at the end of this statement, so all 300000 bytes are written
    // before the form looks at the file.
    std::ofstream(path, std::ios::binary) << std::string(300000, 'z');
    net::MultipartFormData form;
    form.append(path, "image", "image.jpg", "image/jpeg");
    const auto body = form.encode();
    ASSERT_TRUE(body.hasValue());
    EXPECT_EQ(form.contentLength().value(), body.value().size());
    EXPECT_THAT(body.value(), ::testing::HasSubstr(std::string(300000, 'z')));

    net::MultipartFormData missing;
    // Appending a path that does not exist reports nothing; the error appears when the length or
    // the body is asked for.
    missing.append(dir.path() / "nope.bin", "image", "image.jpg", "image/jpeg");
    EXPECT_FALSE(missing.contentLength().hasValue());
    EXPECT_FALSE(missing.encode().hasValue());
}

TEST(MultipartFormDataTest, BoundariesDifferBetweenBodies) {
    EXPECT_NE(net::MultipartFormData().boundary(), net::MultipartFormData().boundary());
}

}  // namespace
