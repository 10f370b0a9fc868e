#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace graphics {

// How an image's bitmap is to be turned for display. The raw values are the
// platform's; EXIF orientation values map to these through fromExifOrientation().
enum class UIImageOrientation : std::int64_t {
    up = 0,
    down = 1,           // turned a half turn
    left = 2,           // turned a quarter turn anticlockwise
    right = 3,          // turned a quarter turn clockwise (a phone camera held upright)
    upMirrored = 4,
    downMirrored = 5,
    leftMirrored = 6,
    rightMirrored = 7,
};

// How a view draws an image: as stored, or as a template - the image's alpha filled
// with the view's tint colour. Automatic leaves the choice to the view (a system
// button draws its images as templates, everything else as stored).
enum class UIImageRenderingMode : std::int64_t { automatic = 0, alwaysOriginal = 1, alwaysTemplate = 2 };

// EXIF/TIFF orientation 1...8 to the tag, and back. Out-of-range EXIF values mean up.
UIImageOrientation fromExifOrientation(int exifOrientation);
int exifOrientation(UIImageOrientation orientation);
// True for left, right and their mirrored forms: the displayed width is the bitmap's height.
bool isQuarterTurned(UIImageOrientation orientation);

// An immutable bitmap with a scale and an orientation tag. The pixels are an 8-bit
// cv::Mat, either four channels in B, G, R, A order (straight alpha) or one grey
// channel; they are never written after the image is made, so an image may be read
// from any thread. Images are reference objects: "the same image" is the same
// shared_ptr object, and images travel inside a foundation::Value.
//
//   auto image = UIImage::make(bgra);                      // scale 1, up
//   auto tagged = image->withOrientation(UIImageOrientation::upMirrored);  // same pixels
class UIImage : public foundation::Object {
    struct Token {};

public:
    // An image over `pixels` (CV_8UC4 BGRA or CV_8UC1 grey). The image shares the
    // matrix's buffer: the caller must not write to it afterwards. Nothing for an empty
    // matrix, another pixel type, or a scale that is not a positive finite number.
    static std::shared_ptr<UIImage> make(cv::Mat pixels, CGFloat scale = 1,
                                         UIImageOrientation orientation = UIImageOrientation::up);

    UIImage(Token, cv::Mat pixels, CGFloat scale, UIImageOrientation orientation);

    // A new image object over the same bitmap with another scale and tag.
    std::shared_ptr<UIImage> withOrientation(UIImageOrientation orientation) const;
    std::shared_ptr<UIImage> withScaleAndOrientation(CGFloat scale, UIImageOrientation orientation) const;
    // A new image object over the same bitmap, scale and tag, drawn as `mode` says.
    std::shared_ptr<UIImage> withRenderingMode(UIImageRenderingMode mode) const;
    UIImageRenderingMode renderingMode() const { return renderingMode_; }

    // The size in points as displayed: the bitmap's size over the scale, width and
    // height exchanged for the quarter-turn orientations.
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }

    // The stored bitmap (not turned by the tag). Read only.
    const cv::Mat& bitmap() const { return pixels_; }
    int pixelWidth() const { return pixels_.cols; }
    int pixelHeight() const { return pixels_.rows; }
    bool isGrey() const { return pixels_.channels() == 1; }
    // True when every pixel is fully opaque (grey images always are). Computed once.
    bool isOpaque() const;
    // For producers that know the answer already (a decoder, a canvas): spares the
    // scan. Has no effect once the answer is known.
    void markOpaque(bool opaque) const;

private:
    void computeOpaque() const;

    cv::Mat pixels_;
    CGFloat scale_;
    UIImageOrientation orientation_;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::automatic;
    mutable std::once_flag opaqueOnce_;
    mutable bool opaque_ = true;
};

using UIImageRef = std::shared_ptr<UIImage>;

}  // namespace graphics
