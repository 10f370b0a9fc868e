/*
 * Supplies the continue button's starting style and registers its class.
 */
#include "UI/LMDocReviewContinueButton.h"

#include "uikit/UIClassRegistry.h"

namespace kavori {

// Values follow the struct's field order; an empty one leaves the storyboard's value.
BorderButtonSettings LMDocReviewContinueButton::defaultSettings() { return {std::nullopt, kKavoriDarkBlue, std::nullopt, std::nullopt}; }

}  // namespace kavori

using kavori::LMDocReviewContinueButton;
UIKIT_REGISTER_VIEW(LMDocReviewContinueButton);
