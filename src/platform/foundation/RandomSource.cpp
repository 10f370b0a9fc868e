/*
 * Serves draws from a queue of scripted values first, and from a seeded Mersenne Twister once that
 * queue is empty. One mutex guards both, so no scripted value is handed out twice. Reseeding, by
 * either route, also empties the queue.
 */
#include "foundation/RandomSource.h"

#include <cstdio>
#include <cstdlib>

namespace foundation {

namespace {

std::uint64_t entropySeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

RandomSource& RandomSource::shared() {
    static RandomSource* source = new RandomSource;  // never destroyed: usable from any thread until exit
    return *source;
}

RandomSource::RandomSource() : generator_(entropySeed()) {}

std::uint32_t RandomSource::uniform(std::uint32_t upperBound) {
    std::lock_guard lock(mutex_);
    if (!script_.empty()) {
        const std::uint32_t value = script_.front();
        // The value is used up even when the bound is below 2, which keeps the script in step with
        // the calls: {5, 2} drawn with bounds 1 and 4 gives 0, then 2.
        script_.pop_front();
        if (upperBound >= 2 && value >= upperBound) {
            std::fprintf(stderr, "RandomSource: scripted value %u is not below the bound %u\n", value, upperBound);
            std::abort();
        }
        return upperBound < 2 ? 0 : value;
    }
    if (upperBound < 2) return 0;
    // The distribution includes both ends, and the check above keeps upperBound - 1 from wrapping
    // around at 0.
    return std::uniform_int_distribution<std::uint32_t>(0, upperBound - 1)(generator_);
}

void RandomSource::seed(std::uint64_t seed) {
    std::lock_guard lock(mutex_);
    generator_.seed(seed);
    script_.clear();
}

void RandomSource::script(std::vector<std::uint32_t> values) {
    std::lock_guard lock(mutex_);
    script_.insert(script_.end(), values.begin(), values.end());
}

void RandomSource::useEntropy() {
    std::lock_guard lock(mutex_);
    generator_.seed(entropySeed());
    script_.clear();
}

std::size_t RandomSource::scriptedRemaining() const {
    std::lock_guard lock(mutex_);
    return script_.size();
}

std::uint32_t arc4random_uniform(std::uint32_t upperBound) { return RandomSource::shared().uniform(upperBound); }

}  // namespace foundation
