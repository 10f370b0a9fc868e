#pragma once

#include "foundation/Object.h"

namespace avfoundation {

// The root of a session's inputs.
class AVCaptureInput : public foundation::Object {
public:
    ~AVCaptureInput() override = default;

protected:
    AVCaptureInput() = default;
};

}  // namespace avfoundation
