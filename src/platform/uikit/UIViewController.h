#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/UIApplication.h"
#include "uikit/UIResponder.h"

namespace uikit {

class UIStoryboard;
class UIView;

enum class UIInterfaceOrientationMask : std::uint64_t {
    portrait = 1 << 1,
    portraitUpsideDown = 1 << 2,
    landscapeRight = 1 << 3,
    landscapeLeft = 1 << 4,
    landscape = (1 << 3) | (1 << 4),
    all = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    allButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

enum class UIModalPresentationStyle { fullScreen = 0, overFullScreen = 5 };

// A screen: a root view with the platform's life cycle, and modal presentation.
//
// Life cycle, in the platform's order: viewDidLoad once, on first use of view();
// then for each appearance viewWillAppear, layout passes (viewWillLayoutSubviews,
// viewDidLayoutSubviews), viewDidAppear; and viewWillDisappear, viewDidDisappear
// when the screen is dismissed or covered by a full-screen presentation.
//
// Presentation: present() puts the presented screen on top of this one (this one
// holds it strongly, it holds this one weakly). Presenting: the presented screen
// loads, this one gets viewWillDisappear, the presented one viewWillAppear and a
// layout pass; when the transition ends this one gets viewDidDisappear, the
// presented one viewDidAppear, then the completion runs. dismiss() on a screen that
// presents something removes everything above it; on a screen that presents nothing
// it removes that screen. An animated transition takes kTransitionDuration on the
// main run loop's clock; one without animation ends before the call returns. A
// transition asked for while another runs waits for it. A screen that already
// presents another refuses a second presentation with a console message.
// Main thread only.
class UIViewController : public UIResponder {
public:
    static constexpr double kTransitionDuration = 0.3;

    UIViewController();
    ~UIViewController() override;

    std::string className() const override { return "UIViewController"; }

    // Loads the view on first use (loadView, then viewDidLoad).
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return viewLoaded_; }
    // A view made elsewhere (the storyboard loader); viewDidLoad still runs on first use.
    void setView(std::shared_ptr<UIView> view);
    // Makes the view when none was given: a plain view of the main screen's size.
    virtual void loadView();

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    void present(const std::shared_ptr<UIViewController>& controller, bool animated,
                 std::function<void()> completion = nullptr);
    void dismiss(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    bool isVisible() const { return appearance_ == Appearance::appeared; }

    UIModalPresentationStyle modalPresentationStyle = UIModalPresentationStyle::fullScreen;

    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMask::allButUpsideDown;
    }
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return UIInterfaceOrientation::portrait;
    }

    // The storyboard this screen was made from, if any.
    std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_; }

    // Whether a presentation or dismissal is running anywhere (transitions are serial).
    static bool isTransitionRunning();

private:
    friend class UIWindow;
    friend class UIStoryboard;
    friend struct Transitions;
    enum class Appearance { disappeared, appearing, appeared, disappearing };

    void appearAsRoot();
    void sendWillAppear(bool animated);
    void sendDidAppear(bool animated);
    void sendWillDisappear(bool animated);
    void sendDidDisappear(bool animated);

    std::shared_ptr<UIView> view_;
    bool viewLoaded_ = false;
    bool loadingView_ = false;
    Appearance appearance_ = Appearance::disappeared;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIViewController> presented_;
    std::shared_ptr<UIStoryboard> storyboard_;
    std::vector<std::shared_ptr<foundation::Object>> sceneObjects_;
};

}  // namespace uikit
