#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

namespace foundation {

// The platform's uniform random numbers (arc4random_uniform) behind one shared source
// that tests can make deterministic: seed() fixes the sequence, script() queues exact
// values for the next draws (each must lie below the bound it is drawn with; a
// scripted value that does not is a test's mistake and aborts, naming both), and
// useEntropy() returns to the system's entropy. Any thread.
//
//   foundation::RandomSource::shared().script({2, 2, 0, 3});   // the next four draws
//   auto r = foundation::arc4random_uniform(4);                  // 2
class RandomSource {
public:
    static RandomSource& shared();

    // A number in [0, upperBound), every value equally likely; 0 when the bound is below 2.
    std::uint32_t uniform(std::uint32_t upperBound);

    // From now on the same seed gives the same draws. Clears the script.
    void seed(std::uint64_t seed);
    // These values come out of the next draws, in order; then the generator takes over.
    void script(std::vector<std::uint32_t> values);
    // Seeded from the system's entropy again, with no script.
    void useEntropy();

    // Scripted values not yet drawn.
    std::size_t scriptedRemaining() const;

private:
    RandomSource();

    mutable std::mutex mutex_;
    std::mt19937_64 generator_;
    std::deque<std::uint32_t> script_;
};

// The platform's call: RandomSource::shared().uniform(upperBound).
std::uint32_t arc4random_uniform(std::uint32_t upperBound);

}  // namespace foundation
