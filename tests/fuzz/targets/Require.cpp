/*
 * Prints the broken invariant to stderr and aborts the process when a condition is false.
 */
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

namespace fuzz_targets {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz_targets
