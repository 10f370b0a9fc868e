/*
 * Decides whether an image is drawn as a mask and produces the coloured bitmap for it. The result
 * is tagged alwaysOriginal, so passing it through drawsAsTemplate again answers false and it is
 * not tinted twice.
 */
#include "uikit/TemplateImage.h"

#include <opencv2/core.hpp>

namespace uikit {

bool drawsAsTemplate(const graphics::UIImage& image, bool automaticIsTemplate) {
    switch (image.renderingMode()) {
    case graphics::UIImageRenderingMode::alwaysTemplate: return true;
    case graphics::UIImageRenderingMode::alwaysOriginal: return false;
    case graphics::UIImageRenderingMode::automatic: return automaticIsTemplate;
    }
    return false;
}

graphics::UIImageRef tintedTemplate(const graphics::UIImage& image, const graphics::UIColor& tint) {
    const cv::Mat& source = image.bitmap();
    // Scales 0...1 to a byte with rounding and clamping: 1.2 gives 306, stored as 255.
    const auto channel = [](double c) { return cv::saturate_cast<std::uint8_t>(c * 255.0); };
    cv::Mat out(source.rows, source.cols, CV_8UC4,
                cv::Scalar(channel(tint.blueComponent()), channel(tint.greenComponent()),
                           channel(tint.redComponent()), 0));
    cv::Mat alpha;
    if (image.isGrey()) {
        alpha = cv::Mat(source.rows, source.cols, CV_8UC1, cv::Scalar(255));
    } else {
        cv::extractChannel(source, alpha, 3);
    }
    // Scales the mask by the tint's opacity: a mask value of 200 with a tint alpha of 0.5 becomes
    // 100. The colour channels are not multiplied by alpha.
    alpha.convertTo(alpha, CV_8UC1, tint.alphaComponent());
    cv::insertChannel(alpha, out, 3);
    auto tinted = graphics::UIImage::make(std::move(out), image.scale(), image.imageOrientation());
    return tinted ? tinted->withRenderingMode(graphics::UIImageRenderingMode::alwaysOriginal) : nullptr;
}

}  // namespace uikit
