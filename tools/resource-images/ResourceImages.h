#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/Canvas.h"

// The framework's named images are drawn by code, not kept as hand-made pictures, so
// that a changed colour or size is one edit and the pictures can be made again.
// Each screen group adds its images in its own file; the tool writes them all as
// "<name>@<scale>x.png" (scale 1 as "<name>.png") into the folder it is given.
namespace resource_images {

struct ResourceImage {
    std::string name;
    graphics::CGSize size;  // in points
    // Draws the image into a transparent canvas of `size` points.
    std::function<void(graphics::Canvas&)> draw;
};

using ImageList = std::vector<ResourceImage>;

void addFaceImages(ImageList& images);
void addDocumentImages(ImageList& images);
void addGestureImages(ImageList& images);

}  // namespace resource_images
