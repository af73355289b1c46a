#pragma once
// The world's random source. Seeded from the system's entropy unless Seed is called, so a test or a replay
// fixes every draw the module makes. The static draws use the current world's source (outside any world, a
// source of their own). Main thread.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    Random();
    void Seed(std::uint32_t seed);

    // An integer in [minInclusive, maxInclusive]; minInclusive when the range is empty.
    int NextInt(int minInclusive, int maxInclusive);
    // A float in [min, max] (bounds in either order).
    float NextFloat(float min, float max);
    std::mt19937& generator() { return generator_; }

    static Random& Current();
    static int Range(int minInclusive, int maxInclusive) {
        return Current().NextInt(minInclusive, maxInclusive);
    }
    static float Range(float min, float max) { return Current().NextFloat(min, max); }
    static float Value() { return Current().NextFloat(0.0f, 1.0f); }

private:
    std::mt19937 generator_;
};

}  // namespace engine
