/*
 * Registers the top instruction label class, so that a storyboard can make it.
 */
#include "UI/LMFaceInstructionTopLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMFaceInstructionTopLabel;
UIKIT_REGISTER_VIEW(LMFaceInstructionTopLabel);
