/*
 * Registers the document description label class, so that a storyboard can make it.
 */
#include "UI/LMDocDescriptionLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMDocDescriptionLabel;
UIKIT_REGISTER_VIEW(LMDocDescriptionLabel);
