/*
 * Draws what the scripted front and back cameras film and hands each finished picture to the
 * shared capture backend. Callers work in coordinates normalised to the upright picture; these are
 * turned into pixels only for drawing. A caller can ask pictureRectShownAt which part of the
 * picture a preview shows at some place, fit the card there with documentFitting, and pass the
 * result to showDocument. Both show methods remember their last argument and return early when it
 * comes again.
 */
#include "ScriptedScenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "avfoundation/SensorGeometry.h"
#include "graphics/Canvas.h"
#include "graphics/UIBezierPath.h"

namespace sample_host {

namespace {

using graphics::CGRect;
using graphics::CGSize;

// Portrait pictures of the 16:9 presets' shape, so the whole picture is what the sensor sees.
constexpr CGSize kFacePicture{720, 1280};
constexpr CGSize kTablePicture{1080, 1920};

// Turns normalised coordinates into pixels: {0.25, 0.5, 0.5, 0.25} of the 720 x 1280 face picture
// becomes {180, 640, 360, 320}.
CGRect scaled(const CGRect& normalised, const CGSize& size) {
    return {normalised.origin.x * size.width, normalised.origin.y * size.height, normalised.size.width * size.width,
            normalised.size.height * size.height};
}

// The image stretched with its own proportions until it covers `area`, centred on it.
CGRect aspectFill(const CGSize& image, const CGRect& area) {
    // The larger ratio leaves no gap; the other direction overhangs equally on both sides. A 600 x
    // 800 image over a 300 x 300 area gets scale 0.5 and becomes 300 x 400, 50 too tall at top and
    // bottom.
    const double scale = std::max(area.size.width / image.width, area.size.height / image.height);
    const double w = image.width * scale, h = image.height * scale;
    return {area.midX() - w / 2, area.midY() - h / 2, w, h};
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

// Mixes position and size separately, so x going from 0.2 to 0.6 is 0.3 at t = 0.25. t is not
// clamped: a value outside 0...1 runs past a or b.
CGRect between(const CGRect& a, const CGRect& b, double t) {
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return {mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y), mix(a.size.width, b.size.width),
            mix(a.size.height, b.size.height)};
}

// The head straightens or leans at once; the camera reports angles in steps anyway.
FacePose FacePose::between(const FacePose& a, const FacePose& b, double t) {
    // Roll and yaw stay a's until t reaches 1, while the bounds move all the way. The namespace
    // must be spelled out, because inside this member a plain between names FacePose's own
    // function and hides the one for rectangles.
    return {sample_host::between(a.bounds, b.bounds, t), t < 1 ? a.roll : b.roll, t < 1 ? a.yaw : b.yaw};
}

ScriptedScenes::ScriptedScenes(std::shared_ptr<avfoundation::ScriptedCaptureBackend> cameras,
                               graphics::UIImageRef selfie, graphics::UIImageRef document)
    : cameras_(std::move(cameras)),
      selfie_(std::move(selfie)),
      document_(std::move(document)),
      room_(avfoundation::ScriptedCaptureBackend::generatedPicture(static_cast<int>(kFacePicture.width),
                                                                   static_cast<int>(kFacePicture.height), {})) {}

void ScriptedScenes::showFace(const std::optional<FacePose>& pose) {
    // The outer optional is empty until the first call, the inner one means nobody is there. So a
    // first call with no pose still puts the empty room before the camera.
    if (shownPose_ && *shownPose_ == pose) return;
    shownPose_ = pose;
    if (!pose) {
        cameras_->setScene(avfoundation::AVCaptureDevicePosition::front, {room_, {}});
        return;
    }
    auto canvas = graphics::Canvas::make(kFacePicture, graphics::Canvas::Opacity::opaque);
    canvas->draw(*room_, CGRect{0, 0, kFacePicture.width, kFacePicture.height});
    const CGRect face = scaled(pose->bounds, kFacePicture);
    const CGRect centred{-face.size.width / 2, -face.size.height / 2, face.size.width, face.size.height};
    canvas->save();
    // With the origin at the face's centre, the rotation turns the head about itself. The clip
    // comes after the rotation, so the oval leans too.
    canvas->translateBy(face.midX(), face.midY());
    canvas->rotateBy(radians(pose->roll));
    canvas->clip(graphics::UIBezierPath::ovalInRect(centred));
    // Skin colour lies under the selfie because a turned face may not reach both edges of the
    // oval.
    canvas->fill(centred, graphics::UIColor::rgb255(228, 180, 150));
    // A turned head shows the face narrower and shifted towards where the nose points:
    // the picture's left for a look to the person's own right (yaw 45).
    const double yaw = pose->yaw > 180 ? pose->yaw - 360 : pose->yaw;
    const double narrow = std::cos(radians(yaw));
    // At yaw 45 the face is 0.71 of its width and moves left by 0.18 of the oval's width; at 315
    // it moves as far to the right.
    const CGRect shown{centred.origin.x * narrow - std::sin(radians(yaw)) * face.size.width / 4, centred.origin.y,
                       centred.size.width * narrow, centred.size.height};
    // The selfie's face, not its whole picture, fills the oval.
    const CGRect selfieFace = shown.insetBy(-shown.size.width * 0.3, -shown.size.height * 0.3);
    canvas->draw(*selfie_, aspectFill(selfie_->size(), selfieFace));
    canvas->restore();
    // The backend gets the pose's normalised bounds and unchanged angles along with the picture,
    // so the reported face agrees with the drawn one.
    cameras_->setScene(avfoundation::AVCaptureDevicePosition::front,
                       {canvas->takeImage(), {avfoundation::ScriptedFace{pose->bounds, pose->roll, pose->yaw}}});
}

void ScriptedScenes::showDocument(const CGRect& bounds) {
    if (shownDocument_ == bounds) return;
    shownDocument_ = bounds;
    auto canvas = graphics::Canvas::make(kTablePicture, graphics::Canvas::Opacity::opaque);
    canvas->fill(CGRect{0, 0, kTablePicture.width, kTablePicture.height}, graphics::UIColor::rgb255(96, 96, 100));
    // The card is drawn into exactly these bounds, so they should have its proportions, as those
    // from documentFitting do.
    canvas->draw(*document_, scaled(bounds, kTablePicture));
    cameras_->setScene(avfoundation::AVCaptureDevicePosition::back, {canvas->takeImage(), {}});
}

// Works in pixels because normalised units differ in length across and down. For the whole table,
// fraction 0.5 and a card of aspect 1.6, the width is min(1080, 3072) * 0.5 = 540 and the height
// 337.5, which gives about {0.25, 0.41, 0.5, 0.18}.
CGRect ScriptedScenes::documentFitting(const CGRect& area, double fraction) const {
    const CGRect pixels = scaled(area, kTablePicture);
    const double aspect = document_->size().width / document_->size().height;
    const double width = std::min(pixels.size.width, pixels.size.height * aspect) * fraction;
    const double height = width / aspect;
    return {(pixels.midX() - width / 2) / kTablePicture.width, (pixels.midY() - height / 2) / kTablePicture.height,
            width / kTablePicture.width, height / kTablePicture.height};
}

std::optional<CGRect> ScriptedScenes::pictureRectShownAt(const avfoundation::AVCaptureVideoPreviewLayer& layer,
                                                         const CGRect& layerRect) {
    if (!layer.connection()) return std::nullopt;
    using avfoundation::SensorGeometry::uprightToSensor;
    const CGRect whole = layer.rectForMetadataOutputRectOfInterest(uprightToSensor({0, 0, 1, 1}));
    const CGRect leftHalf = layer.rectForMetadataOutputRectOfInterest(uprightToSensor({0, 0, 0.5, 1}));
    // Both sizes are divisors below, so a layer that shows the picture with no extent gives none.
    if (whole.size.width <= 0 || whole.size.height <= 0) return std::nullopt;
    // The front camera's preview is mirrored: the picture's left half shows on the right.
    const bool mirrored = leftHalf.midX() > whole.midX();
    // In a mirrored preview the distance is taken from the right edge. With the picture shown from
    // x = -50 to 450 and a layerRect from 50 to 250, x is 200 / 500 = 0.4 mirrored and 100 / 500 =
    // 0.2 otherwise. Nothing is clamped, so a place beside the picture gives values outside 0...1.
    const double x = mirrored ? whole.maxX() - layerRect.maxX() : layerRect.origin.x - whole.origin.x;
    return CGRect{x / whole.size.width, (layerRect.origin.y - whole.origin.y) / whole.size.height,
                  layerRect.size.width / whole.size.width, layerRect.size.height / whole.size.height};
}

}  // namespace sample_host
