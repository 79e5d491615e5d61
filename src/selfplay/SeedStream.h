#pragma once
// A small generator of its own for self-play's choices, so that they never shift the game's random
// sequence: the computer opponent draws exactly what it would draw against a person.
#include <cstdint>

namespace orb::selfplay {

class SeedStream {
public:
    explicit SeedStream(uint64_t seed) : state_(seed) {}
    uint64_t Next() {  // splitmix64
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint64_t>(n)) : 0; }
    // Uniform in [a, b], both ends included.
    float Between(float a, float b) {
        const double u = static_cast<double>(Next() >> 11) / static_cast<double>((1ull << 53) - 1);
        return static_cast<float>(a + (b - a) * u);
    }

private:
    uint64_t state_;
};

}  // namespace orb::selfplay
