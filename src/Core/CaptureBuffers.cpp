#include "Core/CaptureBuffers.h"

#include <memory>

#include "foundation/DispatchQueue.h"
#include "uikit/UIViewController.h"

namespace kavori {

namespace {

// The screen the view is part of, if any: the one whose root view holds it.
std::shared_ptr<uikit::UIViewController> screenOf(const uikit::UIView& view) {
    std::shared_ptr<const uikit::UIView> root = std::static_pointer_cast<const uikit::UIView>(view.shared_from_this());
    while (auto parent = root->superview()) root = parent;
    return root->owningViewController();
}

}  // namespace

CaptureBuffers::~CaptureBuffers() {
    flow_.reset();
    if (filmed_) returnFreeMemoryLater();
}

void CaptureBuffers::cameraStarted() {
    filmed_ = true;
    if (!flow_) flow_ = graphics::BufferPool::shared().claim();
}

void CaptureBuffers::letGoOnceGone(uikit::UIView& view) {
    if (!flow_) return;
    foundation::DispatchQueue::main()->async(
        [weak = std::weak_ptr<uikit::UIView>(std::static_pointer_cast<uikit::UIView>(view.shared_from_this())), this] {
            // Held by the view: alive while the view is.
            const auto alive = weak.lock();
            if (!alive || !flow_ || alive->window() || cameraRunning_()) return;
            const auto screen = screenOf(*alive);
            if (screen && screen->presentingViewController()) return;
            letGo();
        });
}

void CaptureBuffers::letGo() {
    flow_.reset();
    // The screens free much of their own memory only as they go, after this.
    returnFreeMemoryLater();
}

void CaptureBuffers::returnFreeMemoryLater() {
    foundation::DispatchQueue::main()->async([] { graphics::BufferPool::returnFreeMemory(); });
}

graphics::BufferPool::Claim CaptureBuffers::capture() { return graphics::BufferPool::shared().claim(); }

}  // namespace kavori
