/*
 * Reads and writes one integer between a semaphore's wait and signal, copying it out before the
 * signal.
 */
#include "Face/AtomicInteger.h"

namespace kavori {

std::int64_t AtomicInteger::value() {
    lock.wait();
    const std::int64_t v = _value;
    lock.signal();
    return v;
}

void AtomicInteger::setValue(std::int64_t value) {
    lock.wait();
    _value = value;
    lock.signal();
}

}  // namespace kavori
