/*
 * Draws two 32 by 32 torch pictures, one lit and one struck through, and adds them to a list by
 * name. Both share one torch shape and differ in the lens colour and in what is painted over it:
 * rays or a slash. The list stores the drawing functions themselves, so nothing is painted when
 * the entries are added.
 */
#include <cmath>

#include "ResourceImages.h"

namespace resource_images {

namespace {

using graphics::CGPoint;
using graphics::CGRect;
using graphics::UIBezierPath;
using graphics::UIColor;

constexpr graphics::CGFloat kSide = 32;

// A hand torch pointing up: a flared head over a slim handle with a switch.
void drawTorch(graphics::Canvas& canvas, const UIColor& body, const UIColor& lens) {
    UIBezierPath head;
    head.moveTo({9, 9});
    head.addLineTo({23, 9});
    head.addLineTo({20, 15});
    head.addLineTo({12, 15});
    head.close();
    canvas.fill(head, body);
    // The handle is centred on x = 16 like the head, and starts half a unit below it, leaving a
    // thin gap.
    canvas.fill(UIBezierPath::roundedRect(CGRect{12.5, 15.5, 7, 13}, 1.5), body);
    canvas.fill(UIBezierPath::rect(CGRect{9, 7, 14, 2}), lens);
    canvas.fill(UIBezierPath::roundedRect(CGRect{15, 18.5, 2, 4}, 1), UIColor::black().withAlphaComponent(0.45));
}

void drawTorchOn(graphics::Canvas& canvas) {
    const UIColor glow = UIColor::rgb255(255, 214, 10);
    drawTorch(canvas, UIColor::white(), glow);
    // Rays fanning out above the lens.
    const CGPoint centre{16, 8};
    // y grows downwards, so negative angles point up: at -90 the ray runs from (16, 3.5) to (16,
    // 0.5).
    for (double degrees : {-150.0, -120.0, -90.0, -60.0, -30.0}) {
        const double a = degrees * M_PI / 180;
        UIBezierPath ray;
        ray.moveTo({centre.x + 4.5 * std::cos(a), centre.y + 4.5 * std::sin(a)});
        ray.addLineTo({centre.x + 7.5 * std::cos(a), centre.y + 7.5 * std::sin(a)});
        ray.lineWidth = 1.6;
        ray.lineCapStyle = graphics::CGLineCap::round;
        canvas.stroke(ray, glow);
    }
}

void drawTorchOff(graphics::Canvas& canvas) {
    drawTorch(canvas, UIColor::white(), UIColor::white().withAlphaComponent(0.6));
    // A slash across, with a dark edge so it reads over the white torch.
    for (const auto& [width, colour] : {std::pair{3.6, UIColor::black().withAlphaComponent(0.55)},
                                       std::pair{1.8, UIColor::white()}}) {
        // The wide dark stroke must come first; the white one then leaves 0.9 of it showing on
        // each side.
        UIBezierPath slash;
        slash.moveTo({6, 5});
        slash.addLineTo({26, 29});
        slash.lineWidth = width;
        slash.lineCapStyle = graphics::CGLineCap::round;
        canvas.stroke(slash, colour);
    }
}

}  // namespace

void addDocumentImages(ImageList& images) {
    images.push_back({"torchOn", {kSide, kSide}, drawTorchOn});
    images.push_back({"torchOff", {kSide, kSide}, drawTorchOff});
}

}  // namespace resource_images
