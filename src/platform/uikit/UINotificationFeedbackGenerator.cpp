/*
 * Translates each notification feedback type into the matching haptic kind and records it with the
 * shared FeedbackEngine.
 */
#include "uikit/UINotificationFeedbackGenerator.h"

#include "uikit/FeedbackEngine.h"

namespace uikit {

void UINotificationFeedbackGenerator::notificationOccurred(FeedbackType type) {
    // A value outside the three enumerators records nothing.
    switch (type) {
    case FeedbackType::success: FeedbackEngine::shared().record(FeedbackEngine::Kind::hapticSuccess); break;
    case FeedbackType::warning: FeedbackEngine::shared().record(FeedbackEngine::Kind::hapticWarning); break;
    case FeedbackType::error: FeedbackEngine::shared().record(FeedbackEngine::Kind::hapticError); break;
    }
}

}  // namespace uikit
