// Uses the installed SDK as a host would: initialises it, prepares a camera frame for
// liveness and renders the capture frame overlay to a PNG.
//
//   installed-host <output.png>
#include <cstdio>

#include <KavoriSDK/Core/KavoriSDK.h>
#include <KavoriSDK/Face/TextureLiveness.h>
#include <KavoriSDK/UI/PortholeView.h>

#include <graphics/UIImage.h>
#include <uikit/ViewRenderer.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installed-host <output.png>\n");
        return 2;
    }
    kavori::KavoriSDK::initialize("host-app", "host-key", kavori::KavoriParams::Region::asiaPacific,
                                  kavori::KavoriParams::Product::product0);
    if (!kavori::KavoriSDK::isInitialized()) {
        std::fprintf(stderr, "the SDK did not initialise\n");
        return 1;
    }

    // The framework bundle is found beside the installed library.
    if (!kavori::KavoriSDK::frameworkBundle()->pathForResource("Preview.storyboard", "json")) {
        std::fprintf(stderr, "the framework bundle is not installed beside the library\n");
        return 1;
    }

    cv::Mat frame(720, 1280, CV_8UC4, cv::Scalar(90, 120, 160, 255));
    auto image = graphics::UIImage::make(frame);
    const auto images = kavori::TextureLiveness::shared().cropFace(image, true, true, {0, 0, 360, 640},
                                                                    {100, 200, 160, 200});
    if (!images || !images->count("imageData1")) {
        std::fprintf(stderr, "the frame could not be prepared\n");
        return 1;
    }

    auto porthole = kavori::PortholeView::make({0, 0, 300, 400});
    if (!uikit::ViewRenderer::writePNG(*porthole, argv[1], 2)) {
        std::fprintf(stderr, "the view could not be rendered to %s\n", argv[1]);
        return 1;
    }
    std::printf("installed host: initialised, prepared %zu images, rendered %s\n", images->size(), argv[1]);
    return 0;
}
