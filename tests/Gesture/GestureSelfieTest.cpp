// The selfie the gesture screen matches the gesture faces against, read as any image the
// image layer reads: a JPEG or PNG file is matched, a path that cannot be read as an
// image file ends with error 2 and no request.
#include <gtest/gtest.h>

#include "Gesture/GestureScreenFixture.h"
#include "Network/ServiceFixture.h"
#include "support/ImageFiles.h"

namespace {

using kavori::testing::runMainUntil;

graphics::UIImageRef face(int shade) {
    return graphics::UIImage::make(cv::Mat(64, 48, CV_8UC4, cv::Scalar(shade, 140, 210, 255)));
}

class GestureSelfieTest : public kavori::testing::GestureScreenFixtureT<kavori::testing::ServiceFixture> {
public:
    void SetUp() override {
        GestureScreenFixtureT::SetUp();
        initialize();
    }

    kavori::testing::TempDir files;
};

TEST_F(GestureSelfieTest, AnyImageFileIsMatchedAndAnythingElseIsError2) {
    // A file's width is the selfie's as sent; 0: error 2 and no request.
    for (const auto& file : kavori::testing::hostImageFiles()) {
        SCOPED_TRACE(file.name);
        makeScreen();
        screen->selfieUri = file.make(files.path()).string();
        const auto before = service.requests("/v1/photo/verifyPair").size();
        show();
        screen->facesCollected = {face(10), face(20), face(30)};
        screen->finishGestures();
        ASSERT_TRUE(runMainUntil([&] { return !calls->empty(); })) << "no completion within the bound";
        kavori::testing::drainMain();
        ASSERT_EQ(calls->size(), 1u);
        const auto& call = calls->front();
        const auto matches = service.requests("/v1/photo/verifyPair");
        if (file.width) {
            EXPECT_FALSE(call.error) << call.error->localizedDescription();
            ASSERT_TRUE(call.result);
            EXPECT_EQ(call.result->at("isLive"), foundation::Value(true));
            ASSERT_EQ(matches.size() - before, 3u);
            auto selfie = kavori::testing::sentImage(matches.back(), "image2");
            ASSERT_TRUE(selfie) << "the selfie goes out as the second image, a JPEG";
            EXPECT_EQ(selfie->pixelWidth(), file.width);
        } else {
            ASSERT_TRUE(call.error);
            EXPECT_EQ(call.error->code, 2);
            EXPECT_EQ(matches.size(), before);
        }
        window.reset();
    }
}

}  // namespace
