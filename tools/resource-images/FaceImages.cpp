#include "ResourceImages.h"

namespace resource_images {

void addFaceImages(ImageList& /*images*/) {}

}  // namespace resource_images
