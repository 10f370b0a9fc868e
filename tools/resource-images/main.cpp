// Draws the framework's named images into a folder (Resources/ by default).
//   resource-images [output-folder] [scale...]
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ResourceImages.h"

int main(int argc, char** argv) {
    // The folder comes first and the scales after it, so choosing a scale means naming the folder
    // too. With no scales given, each image is drawn twice, at 2 and at 3.
    std::filesystem::path out = argc > 1 ? argv[1] : RESOURCE_IMAGES_DEFAULT_DIR;
    std::vector<double> scales;
    for (int i = 2; i < argc; ++i) scales.push_back(std::stod(argv[i]));
    if (scales.empty()) scales = {2, 3};

    resource_images::ImageList images;
    resource_images::addFaceImages(images);
    resource_images::addDocumentImages(images);
    resource_images::addGestureImages(images);

    std::filesystem::create_directories(out);
    int failures = 0;
    for (const auto& image : images) {
        for (double scale : scales) {
            auto canvas = graphics::Canvas::make(image.size, graphics::Canvas::Opacity::transparent, scale);
            // A failure is printed and counted, then the loop goes on, so one run reports the
            // trouble with each image and scale. The count matters again only at the end, where it
            // turns the exit code to 1.
            if (!canvas) {
                std::fprintf(stderr, "%s: cannot make a canvas\n", image.name.c_str());
                ++failures;
                continue;
            }
            image.draw(*canvas);
            auto drawn = canvas->makeImage();
            // The cast drops the decimals that std::to_string would write for a double: scale 2
            // gives "@2x", not "@2.000000x".
            const std::string suffix = scale == 1 ? "" : std::string("@").append(std::to_string(static_cast<int>(scale))).append("x");
            const auto path = out / (image.name + suffix + ".png");
            if (!drawn || !cv::imwrite(path.string(), drawn->bitmap())) {
                std::fprintf(stderr, "%s: cannot write\n", path.c_str());
                ++failures;
                continue;
            }
            std::printf("%s\n", path.c_str());
        }
    }
    return failures == 0 ? 0 : 1;
}
