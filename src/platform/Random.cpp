#include "platform/Random.h"

namespace orb {
namespace {
// xoshiro256** seeded through splitmix64: fast, well distributed, identical on every platform.
uint64_t s[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1};
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
    uint64_t z = seed;
    for (auto& w : s) {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        w = x ^ (x >> 31);
    }
}

uint64_t Random::Next() {
    uint64_t r = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return r;
}

int Random::Range(int n) {
    if (n <= 0) return 0;
    // Rejection keeps it exactly uniform.
    uint64_t un = static_cast<uint64_t>(n);
    uint64_t limit = UINT64_MAX - UINT64_MAX % un;
    uint64_t r;
    do r = Next(); while (r >= limit);
    return static_cast<int>(r % un);
}

int Random::Range(int lo, int hi) { return hi <= lo ? lo : lo + Range(hi - lo); }

float Random::Range(float a, float b) {
    // 24 random bits over 2^24 - 1 steps reaches both ends exactly.
    uint64_t r = Next() >> 40;
    float t = static_cast<float>(r) / 16777215.0f;
    return a + (b - a) * t;
}

}  // namespace orb
