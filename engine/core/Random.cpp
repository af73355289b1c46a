/*
 * Draws from one generator per Random, settling empty and reversed ranges first because the
 * standard distributions need ordered bounds.
 */
#include "engine/core/Random.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

Random::Random() : generator_(std::random_device{}()) {}

void Random::Seed(std::uint32_t seed) {
    generator_.seed(seed);
}

int Random::NextInt(int minInclusive, int maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxInclusive)(generator_);
}

float Random::NextFloat(float min, float max) {
    const float lo = std::min(min, max), hi = std::max(min, max);
    // Equal bounds return without a draw, so the generator does not advance and later numbers of a
    // seeded sequence stay the same.
    if (hi <= lo) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(generator_);
}

Random& Random::Current() {
    if (World* world = World::Current()) return world->Service<Random>();
    static Random detached;  // outside any world
    return detached;
}

}  // namespace engine
