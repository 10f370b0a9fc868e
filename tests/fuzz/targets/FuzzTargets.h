#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz targets over the parsers that read outside input. Each takes one input and
// returns 0; a broken invariant aborts with a message, which the fuzzer (and the
// regression test that replays kept inputs) reports as a crash.
//
// Built twice: as libFuzzer programs by scripts/fuzz.sh (clang), and into the suite,
// which replays every seed and every kept crash input through the same function.
namespace fuzz_targets {

int replyMapping(const std::uint8_t* data, std::size_t size);
int stringsFile(const std::uint8_t* data, std::size_t size);
int jsonValue(const std::uint8_t* data, std::size_t size);
int jpegExif(const std::uint8_t* data, std::size_t size);

// Aborts with `what` when `condition` is false; active in every build type.
void require(bool condition, const char* what);

}  // namespace fuzz_targets
