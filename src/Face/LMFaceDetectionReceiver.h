#pragma once

namespace kavori {

// What the face camera view tells the face screen (LMFaceViewController adopts it):
// one verdict per judged metadata callback, on the main queue.
class LMFaceDetectionReceiver {
public:
    virtual ~LMFaceDetectionReceiver() = default;
    // Whether a face is in the box, whether it is too close, and whether the phone is
    // held upright.
    virtual void isFaceDetected(bool faceDetected, bool isFaceTooBig, bool isCorrectOrientation) = 0;
};

}  // namespace kavori
