#pragma once

#include <memory>

#include "avfoundation/AVCaptureConnection.h"
#include "avfoundation/AVCaptureSession.h"
#include "avfoundation/AVCaptureTypes.h"
#include "avfoundation/AVMetadataObject.h"
#include "uikit/CALayer.h"

namespace avfoundation {

// Shows a session's camera: the view renderer draws the session's latest frame turned
// by the layer's connection orientation (portrait at first), mirrored for the front
// camera, and fitted to the layer's bounds by the video gravity (aspect by default),
// clipped to the bounds. Without a frame it draws nothing (the background shows).
// Holds its session strongly. Main thread only, like every layer.
//
//   auto preview = AVCaptureVideoPreviewLayer::layerWithSession(session);
//   preview->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
//   preview->setFrame(view->bounds());
//   view->layer()->addSublayer(preview);
//   auto face = preview->transformedMetadataObjectForMetadataObject(object);  // layer points
class AVCaptureVideoPreviewLayer : public uikit::CALayer {
    struct Token {};

public:
    static std::shared_ptr<AVCaptureVideoPreviewLayer> layerWithSession(const AVCaptureSessionRef& session);
    AVCaptureVideoPreviewLayer(Token, AVCaptureSessionRef session);

    // Present while the session has a camera input.
    AVCaptureConnectionRef connection() const;

    const AVLayerVideoGravity& videoGravity() const { return gravity_; }
    // An unknown gravity is ignored.
    void setVideoGravity(const AVLayerVideoGravity& gravity);

    // Sensor space (normalised, landscape) to this layer's coordinates, honouring the
    // connection's orientation and mirroring and the gravity, for the latest frame's
    // size (the preset's before the first frame). Angles are kept. None without a
    // connection or an object.
    AVMetadataObjectRef transformedMetadataObjectForMetadataObject(const AVMetadataObjectRef& object) const;
    // The same for one normalised sensor point and rectangle.
    graphics::CGPoint pointForCaptureDevicePointOfInterest(graphics::CGPoint point) const;
    graphics::CGRect rectForMetadataOutputRectOfInterest(graphics::CGRect rect) const;

    void drawInContext(graphics::Canvas& canvas) const override;

private:
    // Where the whole turned frame lands in layer points under the gravity.
    graphics::CGRect shownPictureRect() const;

    AVCaptureSessionRef session_;
    AVCaptureConnectionRef connection_;
    AVLayerVideoGravity gravity_ = AVLayerVideoGravityResizeAspect;
};

using AVCaptureVideoPreviewLayerRef = std::shared_ptr<AVCaptureVideoPreviewLayer>;

}  // namespace avfoundation
