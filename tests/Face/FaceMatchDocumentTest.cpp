// The document photo a host names for the face match, read as any image the image layer
// reads: the match is made for a JPEG or PNG file and skipped for a path that cannot be
// read as an image file, without ending the flow or the process.
#include <gtest/gtest.h>

#include "Face/FaceScreenFixture.h"
#include "support/ImageFiles.h"
#include "uikit/UIButton.h"

namespace {

using kavori::KavoriParams;
using kavori::LMFaceConfig;
using kavori::LMFaceViewController;

class FaceMatchDocumentTest : public kavori::testing::FaceScreenFixture {
protected:
    void SetUp() override {
        FaceScreenFixture::SetUp();
        initialize();
    }

    // Opens the face screen with liveness, lets the face settle and captures.
    void captureWithMatch(const std::string& document) {
        LMFaceViewController::shouldMakeFaceMatchCall = true;
        LMFaceViewController::documentForFaceMatch = document;
        auto config = std::make_shared<LMFaceConfig>();
        config->setLivenessMode(KavoriParams::LivenessMode::textureLiveness);
        start(config);
        auto screen = faceScreen();
        ASSERT_TRUE(screen);
        frames();
        auto button = screen->captureButton.lock();
        ASSERT_TRUE(button && button->isEnabled());
        ASSERT_TRUE(button->simulateTap());
        frames(3);
        foundation::RunLoop::main().runUntilIdle();
    }
};

TEST_F(FaceMatchDocumentTest, AnyImageFileIsMatchedAndAnythingElseSkipsTheMatch) {
    // A file's width is the document's as sent; 0: no match is made.
    for (const auto& file : kavori::testing::hostImageFiles()) {
        SCOPED_TRACE(file.name);
        calls.clear();
        const auto before = service.requests("/v1/photo/verifyPair").size();
        captureWithMatch(file.make(documents.path()).string());
        awaitCalls(1);
        EXPECT_FALSE(calls[0].error);
        ASSERT_TRUE(calls[0].result);
        EXPECT_EQ(calls[0].result->at("live"), foundation::Value("yes"));
        const auto matches = service.requests("/v1/photo/verifyPair");
        ASSERT_EQ(matches.size() - before, file.width ? 1u : 0u);
        EXPECT_EQ(calls[0].result->count("faceMatchSuccessful"), file.width ? 1u : 0u);
        if (file.width) {
            auto document = kavori::testing::sentImage(matches.back(), "image1");
            ASSERT_TRUE(document) << "the document goes out as the first image, a JPEG";
            EXPECT_EQ(document->pixelWidth(), file.width);
        }
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
