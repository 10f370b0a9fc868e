/*
 * Registers the processing text label class, so that a storyboard can make it.
 */
#include "UI/LMFaceActivityLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMFaceActivityLabel;
UIKIT_REGISTER_VIEW(LMFaceActivityLabel);
