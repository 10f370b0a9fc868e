#pragma once

#include <cstdint>
#include <optional>

#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "graphics/UIImage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"

namespace kavori {

// Turns a captured still frame into the images the verification service receives: the
// upright frame, a crop around the face the camera view saw, and for the optimised
// liveness call three small derived crops. The face rectangle arrives in the camera
// view's coordinates; the preview shows the frame with aspect fill, and the device may
// be held a quarter or half turn from the interface orientation.
//
// One shared instance with no state. cropFace runs on the still-image callback's thread;
// every call draws in canvases of its own, so calls may run concurrently on any threads.
// Orientations are read from uikit's device and application objects at the moment of use.
//
// The images dictionary cropFace returns:
//   "imageData"     JPEG (0.9) of the face crop, or null when the encoder gave nothing
//   "faceCrop"      the face crop as a graphics::UIImage
//   "fullImageData" JPEG (0.9) of the whole upright frame, or null
//   "imageData1"    JPEG (0.8): crop with margin 2m, black where it leaves the frame,
//                   mirrored, 190 pixels wide                  (liveness crops only)
//   "imageData2"    JPEG (0.8): the frame with its longer side 128 (liveness crops only)
//   "imageData3"    JPEG (0.8): the central half of imageData1's crop, 190 wide (ditto)
class TextureLiveness {
public:
    static TextureLiveness& shared();

    // The images dictionary, or nothing when the frame cannot be prepared (no upright
    // image, an empty or non-finite face crop, or a failed liveness crop, resize or encode).
    std::optional<foundation::Dictionary> cropFace(const graphics::UIImageRef& image, bool isLivenessCropsNeeded,
                                                   bool isFrontCamera, graphics::CGRect viewBounds,
                                                   graphics::CGRect faceFrame) const;

    // The image redrawn upright; the very same object when it is already tagged up;
    // nothing when the redraw yields no image.
    graphics::UIImageRef normalizedImage(const graphics::UIImageRef& image) const;

    // The steps of cropFace, open for tests.

    // The device is held a quarter turn from the interface (face up and face down count
    // as landscape; an unknown device orientation never does).
    bool isQuarterTurn() const;
    static bool isQuarterTurn(uikit::UIInterfaceOrientation interface, uikit::UIDeviceOrientation device);
    bool isHalfTurn() const;
    static bool isHalfTurn(uikit::UIInterfaceOrientation interface, uikit::UIDeviceOrientation device);
    // The face origin in view terms for a quarter turn; (0, 0) for pairs the table lacks.
    graphics::CGPoint quarterTurnOrigin(graphics::CGRect faceFrame, graphics::CGRect viewBounds) const;
    static graphics::CGPoint quarterTurnOrigin(graphics::CGRect faceFrame, graphics::CGRect viewBounds,
                                               uikit::UIInterfaceOrientation interface,
                                               uikit::UIDeviceOrientation device);

    // Where the face lies in a W x H frame, from the view's face rectangle to the face
    // crop, the liveness crop and its padding; a pure function of its inputs.
    struct CropGeometry {
        graphics::CGFloat visibleWidth, visibleHeight, xOffset, yOffset;  // vw, vh, xo, yo
        graphics::CGFloat scaleX, scaleY;                                  // sx, sy
        graphics::CGRect face;                                             // (X, Y, FW, FH) before offsets
        graphics::CGFloat margin;                                          // m
        graphics::CGRect faceCrop;                                         // clamped to the frame
        graphics::CGRect livenessCrop;                                     // margin 2m, not clamped
        graphics::CGFloat padding;                                         // p
    };
    // quarterTurn: the quarter-turn test; origin: the face origin in view terms after the
    // quarter- and half-turn rules.
    static CropGeometry cropGeometry(graphics::CGSize frame, graphics::CGRect viewBounds, graphics::CGRect faceFrame,
                                     bool quarterTurn, graphics::CGPoint origin);

    // The part of the image inside rect (its tag honoured), made at the truncated size and
    // the image's scale, the origin not rounded. Nothing when the truncated width or height
    // is under one point or the rectangle is not finite.
    graphics::UIImageRef cropImage(const graphics::UIImage& image, graphics::CGRect rect) const;
    // The image drawn at (left, top) on a black canvas grown by the insets.
    graphics::UIImageRef padImage(const graphics::UIImage& image, graphics::UIEdgeInsets insets) const;
    // Crop A of the liveness crops (pad with black by p, mirror left-right, crop the
    // rectangle moved by the padding and mirrored) in one drawing: the part of the image
    // inside rect, mirrored, black where rect leaves the image. Size truncated as cropImage.
    graphics::UIImageRef mirroredCropOnBlack(const graphics::UIImage& image, graphics::CGRect rect) const;
    // The image (its bitmap) resized through OpenCVWrapper to the size rounded half away
    // from zero, encoded as JPEG. Nothing for a non-finite size, one outside 32-bit range,
    // or a failed resize or encode.
    std::optional<foundation::Bytes> resizedJPEG(const graphics::UIImage& image, double quality, double width,
                                                 double height) const;

private:
    TextureLiveness() = default;
    static graphics::UIImageRef regionOf(const graphics::UIImage& image, graphics::CGRect rect);
};

// The gesture camera's turn of a frame: the image's bitmap (its tag ignored) turned
// clockwise on screen by `degrees`, mirrored left-right first when `flip`, on a
// transparent canvas at scale 1 the size of the rotated bounding box. Nothing when no canvas can be made.
graphics::UIImageRef rotated(const graphics::UIImage& image, double degrees, bool flip);

}  // namespace kavori
