/*
 * Registers the bottom instruction label class, so that a storyboard can make it.
 */
#include "UI/LMFaceInstructionBottomLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMFaceInstructionBottomLabel;
UIKIT_REGISTER_VIEW(LMFaceInstructionBottomLabel);
