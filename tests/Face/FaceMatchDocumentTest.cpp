// The document photo a host names for the face match, read as any image the image layer
// reads: the match is made for a JPEG or PNG file and skipped for a path that cannot be
// read as an image file, without ending the flow or the process.
#include <gtest/gtest.h>

#include <functional>

#include "Face/FaceScreenFixture.h"
#include "imageio/JPEGCodec.h"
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

public:
    std::string writePNG(const char* name, const cv::Mat& pixels) {
        const auto path = documents.path() / name;
        kavori::testing::writeFile(path, kavori::testing::pngBytes(pixels));
        return path.string();
    }

protected:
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
    struct Row {
        const char* name;
        std::function<std::string(FaceMatchDocumentTest&)> document;
        int width;  // of the document as sent; 0: no match is made
    };
    const Row rows[] = {
        {"a PNG document", [](auto& t) { return t.writePNG("card.png", cv::Mat(200, 300, CV_8UC3, {40, 160, 90})); },
         300},
        {"a grey PNG with another name",
         [](auto& t) { return t.writePNG("card.jpg", cv::Mat(120, 190, CV_8UC1, cv::Scalar(128))); }, 190},
        {"a folder",
         [](auto& t) {
             std::filesystem::create_directory(t.documents.path() / "cards");
             return (t.documents.path() / "cards").string();
         },
         0},
        {"a PNG cut short",
         [](auto& t) {
             const auto path = t.writePNG("cut.png", cv::Mat(200, 300, CV_8UC3, {40, 160, 90}));
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
             return path;
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        const auto before = service.requests("/v1/photo/verifyPair").size();
        captureWithMatch(row.document(*this));
        awaitCalls(1);
        EXPECT_FALSE(calls[0].error);
        ASSERT_TRUE(calls[0].result);
        EXPECT_EQ(calls[0].result->at("live"), foundation::Value("yes"));
        const auto matches = service.requests("/v1/photo/verifyPair");
        ASSERT_EQ(matches.size() - before, row.width ? 1u : 0u);
        EXPECT_EQ(calls[0].result->count("faceMatchSuccessful"), row.width ? 1u : 0u);
        if (row.width) {
            const auto& sent = matches.back().part("image1")->content;
            auto document = imageio::JPEGCodec::decode(foundation::Bytes(sent.begin(), sent.end()));
            ASSERT_TRUE(document) << "the document goes out as the first image, a JPEG";
            EXPECT_EQ(document->pixelWidth(), row.width);
        }
        host->dismiss(false);
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
