#include "ResourceImages.h"

namespace resource_images {

void addGestureImages(ImageList& /*images*/) {}

}  // namespace resource_images
