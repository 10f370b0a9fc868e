#pragma once

#include <cstdint>

#include "foundation/Semaphore.h"

namespace kavori {

// The counter the face camera shares between its metadata queue, which writes the
// number of objects of each callback, and the still-capture thread, which reads it.
// A reference type: held by shared_ptr so that work on either thread can keep it
// without keeping the view. Any thread; each read or write holds the semaphore alone.
class AtomicInteger {
public:
    std::int64_t value();
    void setValue(std::int64_t value);

private:
    foundation::Semaphore lock{1};
    std::int64_t _value = 0;
};

}  // namespace kavori
