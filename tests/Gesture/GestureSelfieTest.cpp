// The selfie the gesture screen matches the gesture faces against, read as any image the
// image layer reads: a JPEG or PNG file is matched, a path that cannot be read as an
// image file ends with error 2 and no request.
#include <gtest/gtest.h>

#include <functional>

#include "Gesture/GestureScreenFixture.h"
#include "Network/ServiceFixture.h"
#include "imageio/JPEGCodec.h"
#include "support/ImageFiles.h"

namespace {

using kavori::testing::runMainUntil;

// cv::Mat takes rows before columns, so this picture is 64 high and 48 wide, which is where the
// width 48 of the JPEG row comes from. Only the first channel varies with the shade.
graphics::UIImageRef face(int shade) {
    return graphics::UIImage::make(cv::Mat(64, 48, CV_8UC4, cv::Scalar(shade, 140, 210, 255)));
}

// Builds the gesture screen on top of the service fixture, so that a test can read back the match
// requests the screen sent.
class GestureSelfieTest : public kavori::testing::GestureScreenFixtureT<kavori::testing::ServiceFixture> {
public:
    void SetUp() override {
        GestureScreenFixtureT::SetUp();
        initialize();
    }

    std::string write(const char* name, const foundation::Bytes& bytes) {
        const auto path = files.path() / name;
        kavori::testing::writeFile(path, bytes);
        return path.string();
    }
    std::string writePNG(const char* name, const cv::Mat& pixels) { return write(name, kavori::testing::pngBytes(pixels)); }

    // Holds the selfie files; the table's functions reach it through the fixture they are handed.
    kavori::testing::TempDir files;
};

TEST_F(GestureSelfieTest, AnyImageFileIsMatchedAndAnythingElseIsError2) {
    struct Row {
        const char* name;
        std::function<std::string(GestureSelfieTest&)> selfie;
        int width;  // of the selfie as sent; 0: error 2 and no request
    };
    // Widths are the column counts of the pictures: 80 rows by 60 columns gives 60. The error rows
    // expect 0, which also selects the branch of checks below.
    const Row rows[] = {
        {"a JPEG selfie", [](auto& t) { return t.write("me.jpg", *imageio::JPEGCodec::encode(*face(90), 0.9)); }, 48},
        {"a PNG selfie", [](auto& t) { return t.writePNG("me.png", cv::Mat(80, 60, CV_8UC4, {90, 140, 210, 255})); },
         60},
        {"a folder",
         [](auto& t) {
             std::filesystem::create_directory(t.files.path() / "selfies");
             return (t.files.path() / "selfies").string();
         },
         0},
        {"a PNG cut short",
         [](auto& t) {
             const auto path = t.writePNG("cut.png", cv::Mat(80, 60, CV_8UC3, {90, 140, 210}));
             // Half the file still begins with the PNG signature, so the row fails on missing data
             // and not on an unknown format.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
             return path;
         },
         0},
        {"a text file", [](auto& t) { return t.write("notes.png", {'n', 'o'}); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        screen->selfieUri = row.selfie(*this);
        // Taken before the screen acts, so that each row compares only its own requests, whatever
        // earlier rows have sent.
        const auto before = service.requests("/v1/photo/verifyPair").size();
        show();
        // Three faces are put in place directly, without performing gestures. With fewer than
        // three the screen also ends with error 2, which would hide what the row is about.
        screen->facesCollected = {face(10), face(20), face(30)};
        screen->finishGestures();
        ASSERT_TRUE(runMainUntil([&] { return !calls->empty(); })) << "no completion within the bound";
        // Lets work still queued on the main thread run, so that a second completion would show in
        // the count below.
        kavori::testing::drainMain();
        ASSERT_EQ(calls->size(), 1u);
        const auto& call = calls->front();
        const auto matches = service.requests("/v1/photo/verifyPair");
        if (row.width) {
            EXPECT_FALSE(call.error) << call.error->localizedDescription();
            ASSERT_TRUE(call.result);
            EXPECT_EQ(call.result->at("isLive"), foundation::Value(true));
            // One request for each of the three collected faces, each pairing a face with the
            // selfie.
            ASSERT_EQ(matches.size() - before, 3u);
            const auto& sent = matches.back().part("image2")->content;
            auto selfie = imageio::JPEGCodec::decode(foundation::Bytes(sent.begin(), sent.end()));
            ASSERT_TRUE(selfie) << "the selfie goes out as the second image, a JPEG";
            EXPECT_EQ(selfie->pixelWidth(), row.width);
        } else {
            ASSERT_TRUE(call.error);
            EXPECT_EQ(call.error->code, 2);
            EXPECT_EQ(matches.size(), before);
        }
        window.reset();
    }
}

}  // namespace
