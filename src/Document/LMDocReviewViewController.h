#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/FlowCompletion.h"
#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "graphics/UIImage.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "UI/PortraitScreen.h"

namespace kavori {

class LMDocsViewController;

// The optional last screen of the document flow: the captured picture in a frame the
// size of the capture screen's, with retake (back to the capture screen, nothing
// reported; the picture's file goes unless the host already has it) and continue (the
// host gets the capture's result once, with this screen; nothing is dismissed). The
// capture screen presents a fresh one for every capture. Made only from the storyboard
// scene "LMDocReviewViewController"; main thread only.
class LMDocReviewViewController : public PortraitScreen {
public:
    LMDocReviewViewController();

    std::string className() const override { return "LMDocReviewViewController"; }

    std::weak_ptr<uikit::UIImageView> docImageView;
    std::weak_ptr<uikit::UIButton> retakeButton;
    std::weak_ptr<uikit::UIButton> continueButton;
    std::shared_ptr<graphics::UIImage> docImage;
    std::optional<foundation::Dictionary> result;
    // The capture screen that presented this one, held for the life of this screen.
    std::shared_ptr<LMDocsViewController> docCaptureVC;
    std::weak_ptr<uikit::UILabel> titleText;
    std::weak_ptr<uikit::UILabel> instructionText;
    std::weak_ptr<uikit::UILabel> instructionText2;
    std::weak_ptr<uikit::UIView> instructionView;
    std::weak_ptr<uikit::NSLayoutConstraint> centerVertically;
    std::weak_ptr<uikit::NSLayoutConstraint> viewWidth;
    std::weak_ptr<uikit::NSLayoutConstraint> documentAspectRatio;
    std::weak_ptr<uikit::NSLayoutConstraint> portholeHeight;
    std::weak_ptr<uikit::NSLayoutConstraint> docImageHeight;
    std::weak_ptr<uikit::NSLayoutConstraint> portholeWidth;
    std::weak_ptr<uikit::NSLayoutConstraint> docImageWidth;
    std::shared_ptr<LMDocConfig> lmDocConfig = std::make_shared<LMDocConfig>();
    bool uiSetupDone = false;
    // The capture screen's porthole: its size and its hole's width, in points.
    graphics::CGFloat portHeight = 0;
    graphics::CGFloat portWidth = 0;
    std::optional<graphics::CGFloat> imageViewWidth;
    const std::string reviewPageTitleText = "Review This Page";
    const std::string reviewPageInstructionText = "Make sure the image is clear and glare free";
    HostCompletionHandler completionHandler;

    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Actions (selectors "retakeTapped:", "continueTapped:").
    void retakeTapped(const Sender& sender);
    void continueTapped(const Sender& sender);

    void setupLayout();
    void setTexts();
    void setDescriptionText(const std::string& text);

private:
    // The host hears this review's continue once.
    FlowCompletion::Once continue_;
};

}  // namespace kavori
