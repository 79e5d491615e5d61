#pragma once
// The game's one random generator (seeded from --seed), so runs replay exactly.
#include <cstdint>

namespace orb {

class Random {
public:
    static void Seed(uint64_t seed);
    static int Range(int n);                 // uniform in [0, n); 0 when n <= 0
    static int Range(int lo, int hiExclusive);
    static float Range(float a, float b);    // uniform in [a, b], both ends included
    static uint64_t Next();                  // raw 64 bits
};

}  // namespace orb
