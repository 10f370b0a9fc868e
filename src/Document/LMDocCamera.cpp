#include "Document/LMDocCamera.h"

#include "uikit/UIClassRegistry.h"

namespace kavori {
UIKIT_REGISTER_VIEW(LMDocCamera);
}
