/*
 * Supplies the proceed button's starting style and registers its class.
 */
#include "UI/LMInstructionsProceedButton.h"

#include "uikit/UIClassRegistry.h"

namespace kavori {

// Only the background is set; the three empty fields leave the storyboard's values alone.
BorderButtonSettings LMInstructionsProceedButton::defaultSettings() { return {std::nullopt, kKavoriDarkBlue, std::nullopt, std::nullopt}; }

}  // namespace kavori

using kavori::LMInstructionsProceedButton;
UIKIT_REGISTER_VIEW(LMInstructionsProceedButton);
