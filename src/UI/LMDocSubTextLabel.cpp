/*
 * Registers the side text label class, so that a storyboard can make it.
 */
#include "UI/LMDocSubTextLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMDocSubTextLabel;
UIKIT_REGISTER_VIEW(LMDocSubTextLabel);
