#pragma once

#include <memory>
#include <optional>

#include "avfoundation/AVCaptureVideoPreviewLayer.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "graphics/Geometry.h"
#include "graphics/UIImage.h"

namespace sample_host {

// Part way (0...1) from a to b.
graphics::CGRect between(const graphics::CGRect& a, const graphics::CGRect& b, double t);

// How the person holds their head in front of the front camera: where the face is in
// the upright picture (normalised), its roll (clockwise as the picture shows it: 30 is
// the head leaning to the person's own left shoulder) and yaw (45 the person looking to
// their own right, 315 to their left), as ScriptedFace has them.
struct FacePose {
    graphics::CGRect bounds;
    double roll = 0;
    double yaw = 0;

    // Part way (0...1) from a to b.
    static FacePose between(const FacePose& a, const FacePose& b, double t);
    friend bool operator==(const FacePose&, const FacePose&) = default;
};

// What stands in front of the scripted cameras of the sample host: the person of the
// selfie image before the front camera (the picture drawn into an oval where the face
// is, leaning and turning with it) and the card of the document image on a grey table
// before the back camera. The pictures are redrawn only when the pose or the card's
// place changes. Main thread.
class ScriptedScenes {
public:
    ScriptedScenes(std::shared_ptr<avfoundation::ScriptedCaptureBackend> cameras, graphics::UIImageRef selfie,
                   graphics::UIImageRef document);

    // None: nobody in front of the camera.
    void showFace(const std::optional<FacePose>& pose);
    void showDocument(const graphics::CGRect& bounds);
    // Where the card lies when it fills `fraction` of `area` (both normalised in the
    // table's picture) with its own proportions, centred on it.
    graphics::CGRect documentFitting(const graphics::CGRect& area, double fraction) const;

    // Where the upright picture must hold something for the preview layer to show it at
    // `layerRect` (in the layer's coordinates); none without a camera connection.
    static std::optional<graphics::CGRect> pictureRectShownAt(const avfoundation::AVCaptureVideoPreviewLayer& layer,
                                                              const graphics::CGRect& layerRect);

private:
    std::shared_ptr<avfoundation::ScriptedCaptureBackend> cameras_;
    graphics::UIImageRef selfie_;
    graphics::UIImageRef document_;
    graphics::UIImageRef room_;
    std::optional<std::optional<FacePose>> shownPose_;
    std::optional<graphics::CGRect> shownDocument_;
};

}  // namespace sample_host
