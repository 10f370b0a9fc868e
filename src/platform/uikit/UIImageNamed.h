#pragma once

#include <memory>
#include <string>

#include "foundation/Bundle.h"
#include "graphics/UIImage.h"

namespace uikit {

// The platform's image lookup by name in a bundle: "<name>@3x.png", "<name>@2x.png",
// "<name>.png", then "<name>.jpg", the first that exists, with the scale its suffix
// says. Nothing when no file is found or it does not decode. Any thread.
std::shared_ptr<graphics::UIImage> UIImageNamed(const std::string& name, const foundation::Bundle& bundle);

}  // namespace uikit
