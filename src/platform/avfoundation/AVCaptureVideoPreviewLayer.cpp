/*
 * Draws the session's latest frame into the layer and converts sensor coordinates to layer points.
 * Both rest on shownPictureRect(), which places the whole turned picture under the current
 * gravity, so converted face bounds line up with the drawn image. Orientation and mirroring are
 * read from connection_ on each call, so a change shows at the next drawing or conversion.
 */
#include "avfoundation/AVCaptureVideoPreviewLayer.h"

#include <algorithm>

#include "avfoundation/SensorFrames.h"
#include "avfoundation/SensorGeometry.h"
#include "graphics/UIImage.h"

namespace avfoundation {

std::shared_ptr<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layerWithSession(
    const AVCaptureSessionRef& session) {
    auto layer = std::make_shared<AVCaptureVideoPreviewLayer>(Token{}, session);
    // The session keeps only a weak reference to the connection, so the layer owns it and no
    // ownership cycle arises.
    if (session) session->registerPreviewConnection(layer->connection_);
    return layer;
}

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer(Token, AVCaptureSessionRef session)
    : session_(std::move(session)),
      connection_(std::make_shared<AVCaptureConnection>(AVCaptureVideoOrientation::portrait, true)) {}

// Null while detached, but connection_ itself always exists, so the geometry methods can read its
// orientation without a check.
AVCaptureConnectionRef AVCaptureVideoPreviewLayer::connection() const {
    return connection_->isAttached() ? connection_ : nullptr;
}

void AVCaptureVideoPreviewLayer::setVideoGravity(const AVLayerVideoGravity& gravity) {
    // Letting in only these three values means shownPictureRect() can treat anything that is
    // neither aspect mode as a plain stretch.
    if (gravity == AVLayerVideoGravityResizeAspect || gravity == AVLayerVideoGravityResizeAspectFill ||
        gravity == AVLayerVideoGravityResize) {
        gravity_ = gravity;
    }
}

// Example: a 1280 x 720 frame in portrait counts as 720 x 1280. In bounds of 360 x 480 the scales
// are 0.5 and 0.375. Aspect takes 0.375 and gives 270 x 480 at x 45; aspect fill takes 0.5 and
// gives 360 x 640 at y -80; resize keeps both scales and fills the bounds exactly.
graphics::CGRect AVCaptureVideoPreviewLayer::shownPictureRect() const {
    double w = 0;
    double h = 0;
    if (auto frame = session_ ? session_->latestFrame() : nullptr) {
        w = frame->pixels.cols;
        h = frame->pixels.rows;
    } else if (session_) {
        const auto format = session_->format();
        w = format.width;
        h = format.height;
    }
    if (SensorGeometry::isPortrait(connection_->videoOrientation())) std::swap(w, h);
    const auto b = bounds();
    // Keeps the divisions below from meeting a zero size; callers get an empty rectangle.
    if (w <= 0 || h <= 0 || b.isEmpty()) return {};
    double sx = b.width() / w;
    double sy = b.height() / h;
    if (gravity_ == AVLayerVideoGravityResizeAspectFill) {
        sx = sy = std::max(sx, sy);
    } else if (gravity_ == AVLayerVideoGravityResizeAspect) {
        sx = sy = std::min(sx, sy);
    }
    const double shownWidth = w * sx;
    const double shownHeight = h * sy;
    return {(b.width() - shownWidth) / 2, (b.height() - shownHeight) / 2, shownWidth, shownHeight};
}

graphics::CGPoint AVCaptureVideoPreviewLayer::pointForCaptureDevicePointOfInterest(graphics::CGPoint point) const {
    const auto shown = shownPictureRect();
    // The oriented point is a fraction of the turned picture, so it is scaled by the shown size
    // and offset by its origin. In a picture of 270 x 480 at x 45, the fraction (0.5, 0.5) lands
    // at (180, 240).
    const auto o = SensorGeometry::sensorToOriented(point, connection_->videoOrientation(), connection_->isVideoMirrored());
    return {shown.minX() + o.x * shown.width(), shown.minY() + o.y * shown.height()};
}

graphics::CGRect AVCaptureVideoPreviewLayer::rectForMetadataOutputRectOfInterest(graphics::CGRect rect) const {
    const auto r = rect.standardized();
    const auto a = pointForCaptureDevicePointOfInterest({r.minX(), r.minY()});
    const auto b = pointForCaptureDevicePointOfInterest({r.maxX(), r.maxY()});
    // Turning or mirroring can swap which corner comes first and make a size negative: corners
    // (200, 100) and (50, 300) give width -150, which standardizing turns into x 50, width 150.
    // Two opposite corners are enough because quarter turns keep the sides parallel to the axes.
    return graphics::CGRect{a.x, a.y, b.x - a.x, b.y - a.y}.standardized();
}

AVMetadataObjectRef AVCaptureVideoPreviewLayer::transformedMetadataObjectForMetadataObject(
    const AVMetadataObjectRef& object) const {
    if (!object || !connection()) return nullptr;
    return object->withBounds(rectForMetadataOutputRectOfInterest(object->bounds()));
}

void AVCaptureVideoPreviewLayer::drawInContext(graphics::Canvas& canvas) const {
    auto frame = session_ ? session_->latestFrame() : nullptr;
    if (!frame || !connection()) return;
    const auto shown = shownPictureRect();
    if (shown.isEmpty()) return;
    auto image = graphics::UIImage::make(
        orientSensorFrame(frame->pixels, connection_->videoOrientation(), connection_->isVideoMirrored()));
    if (!image) return;
    image->markOpaque(true);
    canvas.save();
    // Under aspect fill the picture is larger than the layer, so the overhang must be cut off. The
    // save and restore around it keep this clip from affecting later drawing.
    canvas.clip(bounds());
    canvas.draw(*image, shown);
    canvas.restore();
}

}  // namespace avfoundation
