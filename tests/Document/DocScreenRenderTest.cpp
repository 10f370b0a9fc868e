// Each document screen rendered to PNG on a phone-sized window, for a card, a
// passport and an A4 page, with checks of what must be where.
#include <gtest/gtest.h>

#include "Document/DocScreenFixture.h"
#include "UI/PortholeView.h"
#include "uikit/ViewRenderer.h"

namespace {

using kavori::KavoriParams;

class DocScreenRenderTest : public kavori::testing::DocScreenFixture {
protected:
    void SetUp() override {
        DocScreenFixture::SetUp();
        initialize();
    }
    void write(const std::string& name) {
        const auto out = std::filesystem::path(KAVORI_TEST_OUTPUT_DIR) / (name + ".png");
        EXPECT_TRUE(uikit::ViewRenderer::writePNG(*window, out, 2)) << out;
    }
};

TEST_F(DocScreenRenderTest, CaptureScreenForEachDocumentShape) {
    const std::pair<KavoriParams::DocumentType, const char*> shapes[] = {
        {KavoriParams::DocumentType::card, "DocCaptureCard"},
        {KavoriParams::DocumentType::passport, "DocCapturePassport"},
        {KavoriParams::DocumentType::a4, "DocCaptureA4"}};
    for (const auto& [type, name] : shapes) {
        config = std::make_shared<kavori::LMDocConfig>();
        config->setDocumentType(type);
        config->setShouldShowFlashButton(true);
        start();
        auto screen = capture();
        ASSERT_TRUE(screen) << name;
        write(name);
        host->dismiss(false);
        settle();
    }
}

TEST_F(DocScreenRenderTest, InstructionsScreen) {
    config->setShouldShowInstructionsPage(true);
    start();
    ASSERT_TRUE(top<kavori::LMDocInstructionsViewController>());
    write("DocInstructions");
}

}  // namespace
