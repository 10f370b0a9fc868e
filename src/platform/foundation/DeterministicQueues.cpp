/*
 * Counts the living guards atomically, so guards may overlap and active() holds until the last one
 * is destroyed.
 */
#include "foundation/DeterministicQueues.h"

#include <atomic>

namespace foundation {

namespace {
std::atomic<int> liveGuards{0};
}

DeterministicQueues::DeterministicQueues() { ++liveGuards; }
DeterministicQueues::~DeterministicQueues() { --liveGuards; }
bool DeterministicQueues::active() { return liveGuards.load() > 0; }

}  // namespace foundation
