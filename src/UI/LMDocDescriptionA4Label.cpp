/*
 * Registers the A4 description label class, so that a storyboard can make it.
 */
#include "UI/LMDocDescriptionA4Label.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMDocDescriptionA4Label;
UIKIT_REGISTER_VIEW(LMDocDescriptionA4Label);
