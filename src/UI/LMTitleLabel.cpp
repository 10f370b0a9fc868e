/*
 * Registers the title label class, so that a storyboard can make it.
 */
#include "UI/LMTitleLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMTitleLabel;
UIKIT_REGISTER_VIEW(LMTitleLabel);
