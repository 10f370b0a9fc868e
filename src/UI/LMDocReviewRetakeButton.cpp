/*
 * Supplies the retake button's starting style and registers its class.
 */
#include "UI/LMDocReviewRetakeButton.h"

#include "uikit/UIClassRegistry.h"

namespace kavori {

// In field order: border colour, background, border width; the empty shadow offset keeps the
// storyboard's.
BorderButtonSettings LMDocReviewRetakeButton::defaultSettings() { return {kKavoriDarkBlue, graphics::UIColor::white(), 2.0, std::nullopt}; }

}  // namespace kavori

using kavori::LMDocReviewRetakeButton;
UIKIT_REGISTER_VIEW(LMDocReviewRetakeButton);
