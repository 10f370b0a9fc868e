/*
 * Registers the face guidance label class, so that a storyboard can make it.
 */
#include "UI/LMFaceDescriptionLabel.h"

#include "uikit/UIClassRegistry.h"

using kavori::LMFaceDescriptionLabel;
UIKIT_REGISTER_VIEW(LMFaceDescriptionLabel);
