#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/FlowCompletion.h"
#include "Core/KavoriSDK.h"
#include "Core/LMDocConfig.h"
#include "foundation/Bundle.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "UI/PortraitScreen.h"

namespace kavori {

class LMDocCamera;
class LMDocInstructionsViewController;
class PortholeView;

// The camera screen of the document flow, and the flow's entry. The document is framed
// behind the porthole (centerView), sized by the configuration's document type; a tap
// on the capture button takes a picture, which the camera view crops to the porthole's
// hole (with padding: the full width and a fifth of the hole's height more above and
// below) and saves. The result goes to the host's completion, or to a fresh review
// screen when the configuration asks for one. A camera error dismisses this screen
// (only this one) before the host hears of it; the close button stops the camera,
// dismisses this screen (with the instructions screen beneath it, if any) and reports
// error 3, after which the host hears nothing more of the flow (FlowCompletion). Made
// only from the storyboard scene "LMDocsViewController"; main thread only.
//
//   auto config = std::make_shared<kavori::LMDocConfig>();
//   config->setDocumentType(kavori::KavoriParams::DocumentType::passport);
//   kavori::LMDocsViewController::start(hostScreen, config, [](auto error, auto result, auto screen) { ... });
class LMDocsViewController : public PortraitScreen {
public:
    LMDocsViewController();
    ~LMDocsViewController() override;

    std::string className() const override { return "LMDocsViewController"; }

    // Presents the flow's first screen (the instructions screen when the configuration
    // asks for it) from `presenting`, animated. Before KavoriSDK::initialize the
    // completion gets error 6 and the host's own screen, and nothing is presented.
    static void start(const std::shared_ptr<uikit::UIViewController>& presenting, std::shared_ptr<LMDocConfig> config,
                      HostCompletionHandler completionHandler);
    void setLMDocConfig(std::shared_ptr<LMDocConfig> config);

    // Outlets, connected by the storyboard.
    std::weak_ptr<LMDocCamera> lmDocCamera;
    std::weak_ptr<uikit::UIButton> flashButton;
    std::weak_ptr<uikit::UILabel> titleText;
    std::weak_ptr<uikit::UILabel> instructionText;
    std::weak_ptr<PortholeView> centerView;
    std::weak_ptr<uikit::UIView> rightPaddingView;
    std::weak_ptr<uikit::UIView> leftPaddingView;
    std::weak_ptr<uikit::NSLayoutConstraint> a4FrameHeight;
    std::weak_ptr<uikit::NSLayoutConstraint> aspectRatioConstraint;
    std::weak_ptr<uikit::NSLayoutConstraint> cardFrameHeight;
    std::weak_ptr<uikit::UILabel> pageSideText;
    std::weak_ptr<uikit::UILabel> instructionText2;
    std::weak_ptr<uikit::NSLayoutConstraint> instructionTopConstraint;
    std::weak_ptr<uikit::NSLayoutConstraint> cameraStackBottomConstraint;
    std::weak_ptr<uikit::UIView> instructionView;

    // The instructions screen beneath this one, when the flow began with it.
    std::shared_ptr<LMDocInstructionsViewController> instructionsVC;
    std::shared_ptr<LMDocConfig> lmDocConfig = std::make_shared<LMDocConfig>();
    // The screen view's frame as the layout noted it (width and height exchanged in landscape).
    graphics::CGRect frame;
    const graphics::CGFloat paddingHeight = 0.2;
    std::string capturePageTitleText = "ID Card";
    std::string capturePageDescriptionText = "Make sure your document is without any glare and is fully inside";
    std::string capturePageDocSideText = "Front Side";
    const std::shared_ptr<const foundation::Bundle> frameworkBundle;
    bool isFlashOn = false;
    std::optional<foundation::Error> err;
    HostCompletionHandler completionHandler;
    // True from a capture tap until its result arrives: taps in between are ignored.
    bool isCapturing = false;
    bool frameSetupDone = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions (selectors "captureTapped:", "toggleBrightness:", "cancelActionWithSender:").
    void captureTapped(const Sender& sender);
    void toggleBrightness(const Sender& sender);
    void cancelAction(const Sender& sender);

    // Frame height, text layout and the camera's first crop size, once per appearance.
    void setupFrame();
    bool isLandscape() const;
    // The camera's crop rectangle from the porthole as laid out, each time the screen has appeared.
    void setupCaptureArea();

private:
    void setupFlashButton();
    void setTexts();
    void setDescriptionText(const std::string& text);
    // The flow's completion, shared with the instructions and review screens.
    FlowCompletion flow();
    void handleCaptureResult(std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result);
    // Reports a failure to the host without dismissing.
    void finishWithError(const foundation::Error& error);
    void trackCaptureFinished(const std::optional<foundation::Error>& error) const;
    bool presentReview(const foundation::Dictionary& result, const std::shared_ptr<graphics::UIImage>& image);

    // The camera's error of one appearance's start.
    FlowCompletion::Once cameraError_;
};

}  // namespace kavori
