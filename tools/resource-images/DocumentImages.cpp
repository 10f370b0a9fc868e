#include "ResourceImages.h"

namespace resource_images {

void addDocumentImages(ImageList& /*images*/) {}

}  // namespace resource_images
