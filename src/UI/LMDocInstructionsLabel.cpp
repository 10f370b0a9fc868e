/*
 * Registers the document instructions label class, so that a storyboard can make it.
 */
#include "UI/LMDocInstructionsLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMDocInstructionsLabel;
UIKIT_REGISTER_VIEW(LMDocInstructionsLabel);
