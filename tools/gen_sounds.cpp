// Synthesises every sound clip the game plays into 16-bit PCM mono 44.1 kHz WAV files.
//   gen_sounds [OUT_DIR]        (default assets/sounds)
// Output is byte-identical between runs: all noise comes from fixed-seed generators.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Builds each clip as doubles in a Buffer, then shapes it and writes it out as a WAV file. The
// clip functions layer voices such as modal, noiseBurst, bell and chip, which all mix additively
// through Buffer::add, so levels inside a clip are only relative to each other. finish comes last
// in each clip because it scales the sum to its final peak, and writeWav relies on that to stay
// within 16 bits. Random draws are taken in sample order from one generator per clip, so a change
// to an early voice also alters the later random ones. main walks a table of file names and clip
// functions and stops at the first file it cannot write.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// splitmix64: std distributions are not specified bit-exactly across libraries, this is.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        // The state advances by a fixed odd step and the result is a scrambled copy of it, so
        // equal seeds give equal sequences, and unsigned wrap-around is part of the method.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's mantissa exactly; dividing by 2^53 gives a value from 0 up
    // to but not including 1. noise() stretches that to -1 up to but not including 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double noise() { return uniform() * 2.0 - 1.0; }

private:
    uint64_t state_;
};

struct Buffer {
    std::vector<double> s;
    bool loop = false;  // loops wrap note tails around to the start instead of dropping them
    // The length is fixed here: 0.06 s gives 2646 samples. add never grows the buffer.
    explicit Buffer(double seconds) : s(size_t(std::lround(seconds * kRate)), 0.0) {}
    size_t size() const { return s.size(); }
    // Calls f(t) for local time t and adds the result starting at t0.
    template <class F>
    void add(double t0, double dur, F&& f) {
        // f is called once per sample written, in rising t. Callers depend on that order, since
        // many of them advance a phase, a filter or the generator inside f.
        const long start = std::lround(t0 * kRate);
        const long n = std::lround(dur * kRate);
        const long len = long(s.size());
        for (long i = 0; i < n; ++i) {
            long j = start + i;
            // The second "+ len" keeps the index valid for a negative start, as % keeps the sign
            // in C++: with len 100, j = -3 gives 97. A looped buffer must not be empty, or this
            // divides by zero.
            if (loop) j = ((j % len) + len) % len;
            else if (j < 0 || j >= len) continue;
            s[size_t(j)] += f(double(i) / kRate);
        }
    }
};

// Equal-tempered pitch with note 69 at 440 Hz; 12 more doubles it, so 81 gives 880 Hz.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Topology-preserving state-variable filter: stays stable while the cutoff is swept per sample.
struct Svf {
    // ic1 and ic2 carry the filter's memory from one sample to the next, so each independent
    // signal needs an Svf of its own. lp, bp and hp hold the outputs of the latest run() only.
    double ic1 = 0, ic2 = 0;
    double lp = 0, bp = 0, hp = 0;
    void run(double x, double cutoff, double q) {
        // tan() blows up at half the sample rate, so the cutoff is held to 0.45 * kRate = 19845
        // Hz. q must be above zero because of the division below.
        const double g = std::tan(kPi * std::min(cutoff, 0.45 * kRate) / kRate);
        const double k = 1.0 / q;
        // a1 solves the feedback loop for the current sample instead of using last sample's
        // output, which is what keeps fast sweeps stable. The three outputs always add back up to
        // the input: x = hp + k * bp + lp.
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = x - k * v1 - v2;
    }
};

struct Mode {
    double hz, amp, tau;
};

// Sum of exponentially decaying sines: struck metal, chips, bells.
void modal(Buffer& b, double t0, std::initializer_list<Mode> modes, double attack = 0.0005) {
    double longest = 0;
    for (const Mode& m : modes) longest = std::max(longest, m.tau);
    const std::vector<Mode> ms(modes);
    // After 7 time constants a mode is down to e^-7, about 0.0009 of its level, so stopping there
    // is not heard. The slowest mode sets the length for all of them. Nothing limits the
    // bandwidth: a mode above kRate / 2 = 22050 Hz would fold back as a wrong pitch.
    b.add(t0, longest * 7.0, [&](double t) {
        const double a = t < attack ? t / attack : 1.0;
        double v = 0;
        for (const Mode& m : ms) v += m.amp * std::exp(-t / m.tau) * std::sin(kTwoPi * m.hz * t);
        return a * v;
    });
}

enum class Band { Low, Band, High };

// Filtered noise burst with an exponential decay.
void noiseBurst(Buffer& b, Rng& rng, double t0, double tau, double amp, Band band, double hz, double q = 0.7) {
    Svf f;
    // One random number is drawn for each sample written: a tau of 0.0015 s lasts 0.0105 s and
    // takes 463 draws. Changing tau therefore shifts every later draw from the same rng.
    b.add(t0, tau * 7.0, [&](double t) {
        f.run(rng.noise(), hz, q);
        const double x = band == Band::Low ? f.lp : band == Band::Band ? f.bp : f.hp;
        return amp * x * std::exp(-t / tau);
    });
}

// Inharmonic-ish bell partials, used by every pitched chime so they sound like one instrument.
void bell(Buffer& b, double t0, double hz, double amp, double tau) {
    // Higher partials are both quieter and shorter, so the tone starts bright and settles to the
    // plain pitch. The 2 ms attack is softer than modal's default of 0.5 ms.
    modal(b, t0,
          {{hz, amp, tau},
           {hz * 2.0, amp * 0.45, tau * 0.6},
           {hz * 3.01, amp * 0.22, tau * 0.4},
           {hz * 4.17, amp * 0.12, tau * 0.28},
           {hz * 5.43, amp * 0.06, tau * 0.2}},
          0.002);
}

// Poker chip: short bright ceramic partials over a clicky transient.
void chip(Buffer& b, Rng& rng, double t0, double hz, double amp) {
    noiseBurst(b, rng, t0, 0.0015, amp * 0.5, Band::High, 3000);
    // The last partial lies below the nominal pitch to give the chip some body: for hz = 3000 it
    // sounds at 810 Hz.
    modal(b, t0,
          {{hz, amp, 0.02},
           {hz * 1.59, amp * 0.7, 0.015},
           {hz * 2.31, amp * 0.45, 0.011},
           {hz * 3.7, amp * 0.25, 0.007},
           {hz * 0.27, amp * 0.3, 0.012}});
}

void removeDc(Buffer& b) {
    // 20 Hz one-pole high-pass: thumps and noise leave a small offset that would click at the end.
    const double r = std::exp(-kTwoPi * 20.0 / kRate);
    double px = 0, py = 0;
    for (double& x : b.s) {
        // A constant input cancels in x - px, and what remains of it shrinks by r, about 0.997,
        // per sample. px must take the old x before x, a reference into the buffer, is
        // overwritten.
        const double y = x - px + r * py;
        px = x;
        py = y;
        x = y;
    }
}

// Peak-normalises (so nothing can clip) and applies short fades so no clip starts or ends on a step.
void finish(Buffer& b, double peak, double fadeIn = 0.002, double fadeOut = 0.012) {
    // Loops skip this block: a filter starting from silence and fades at both ends would each make
    // the seam audible.
    if (!b.loop) {
        removeDc(b);
        const size_t n = b.size();
        const size_t fi = std::min(n, size_t(fadeIn * kRate));
        const size_t fo = std::min(n, size_t(fadeOut * kRate));
        // The first and the last sample are multiplied by exactly 0. The default fadeOut covers
        // 529 samples, and both counts are capped at n for very short clips.
        for (size_t i = 0; i < fi; ++i) b.s[i] *= double(i) / double(fi);
        for (size_t i = 0; i < fo; ++i) b.s[n - 1 - i] *= double(i) / double(fo);
    }
    // Measured after the filter and the fades, since both change the peak. A silent buffer has m =
    // 0 and is left alone rather than divided by zero.
    double m = 0;
    for (double x : b.s) m = std::max(m, std::fabs(x));
    if (m > 0)
        for (double& x : b.s) x *= peak / m;
}

// ---------------------------------------------------------------------------------------------
// Clips

Buffer click() {
    Buffer b(0.06);
    Rng rng(11);
    noiseBurst(b, rng, 0, 0.0015, 0.25, Band::High, 2500);
    modal(b, 0, {{1900, 1.0, 0.006}, {3100, 0.35, 0.004}, {850, 0.5, 0.009}});
    finish(b, 0.45, 0.001, 0.01);
    return b;
}

Buffer pick() {
    Buffer b(0.15);
    double phase = 0;
    b.add(0, 0.15, [&](double t) {
        const double hz = 520.0 * std::pow(1250.0 / 520.0, std::min(t / 0.1, 1.0));
        // The phase is summed step by step because the pitch moves; sin(kTwoPi * hz * t) with a
        // changing hz would sweep wrongly. The glide is even in pitch: halfway, at 0.05 s, hz is
        // about 806, the geometric mean of 520 and 1250.
        phase += kTwoPi * hz / kRate;
        // Rises over 6 ms, holds until 20 ms, then decays with a 40 ms time constant.
        const double env = std::min(t / 0.006, 1.0) * std::exp(-std::max(t - 0.02, 0.0) / 0.04);
        return env * (std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase));
    });
    finish(b, 0.5);
    return b;
}

Buffer placed() {
    Buffer b(0.32);
    Rng rng(23);
    double phase = 0;
    b.add(0, 0.32, [&](double t) {
        // The pitch drops from 150 Hz towards 55 Hz and has reached about 90 Hz after 30 ms.
        const double hz = 55.0 + 95.0 * std::exp(-t / 0.03);
        phase += kTwoPi * hz / kRate;
        // The 2nd/3rd harmonics carry the thump on phone speakers that cannot play 60 Hz.
        return std::exp(-t / 0.07) * (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase));
    });
    noiseBurst(b, rng, 0, 0.012, 0.9, Band::Low, 700);
    modal(b, 0, {{320, 0.25, 0.03}, {510, 0.1, 0.02}});
    finish(b, 0.8, 0.001, 0.03);
    return b;
}

Buffer collide(int variant) {
    // variant indexes this table unchecked and must be 0, 1 or 2. It also picks the seed, so each
    // variant has its own noise.
    const double base[] = {1250, 1550, 1050};
    const double f0 = base[variant];
    Buffer b(0.26);
    Rng rng(100 + uint64_t(variant));
    auto clack = [&](double t0, double amp) {
        const double d = rng.range(0.99, 1.01);  // slightly detuned modes so each hit rings differently
        noiseBurst(b, rng, t0, 0.002, 0.6 * amp, Band::High, 2000);
        // Free-bar mode ratios read as "small metal object" rather than as a musical note.
        modal(b, t0,
              {{f0, amp, 0.055},
               {f0 * 2.76 * d, amp * 0.6, 0.035},
               {f0 * 5.40 / d, amp * 0.4, 0.02},
               {f0 * 8.93 * d, amp * 0.22, 0.011}});
    };
    clack(0, 1.0);
    if (variant == 1) clack(0.018, 0.35);  // a small rebound
    if (variant == 2) clack(0.011, 0.6);   // two magnets touching almost together
    finish(b, 0.7, 0.0005, 0.03);
    return b;
}

Buffer typing() {
    // Loop: the gap across the seam (0.48 s -> 0.61 s) matches the spacing of the ticks inside.
    Buffer b(0.6);
    Rng rng(31);
    const double times[] = {0.010, 0.128, 0.246, 0.362, 0.480};
    // The last tick rings for at most 7 * 0.015 s and so ends by 0.585 s, before the fade-out
    // begins at 0.59 s. No tail reaches the seam, which is why this loop can do without wrapping
    // and go through the one-shot branch of finish.
    for (double t0 : times) {
        const double v = rng.range(0.93, 1.07);
        const double amp = rng.range(0.75, 1.0);
        noiseBurst(b, rng, t0, 0.0025, 0.8 * amp, Band::High, 2500);
        modal(b, t0, {{3200 * v, 0.5 * amp, 0.006}, {1400 * v, 0.35 * amp, 0.01}, {650 * v, 0.2 * amp, 0.015}});
    }
    finish(b, 0.35, 0.002, 0.01);
    return b;
}

Buffer confetti() {
    Buffer b(1.2);
    Rng rng(41);
    noiseBurst(b, rng, 0, 0.025, 1.0, Band::Band, 1200, 0.8);
    double phase = 0;
    b.add(0, 0.3, [&](double t) {
        const double hz = 60.0 + 120.0 * std::exp(-t / 0.02);
        phase += kTwoPi * hz / kRate;
        return 0.8 * std::exp(-t / 0.05) * std::sin(phase);
    });
    for (int i = 0; i < 36; ++i) {
        // The power pulls start times forward: a draw of 0.5 gives about 0.37 s instead of 0.535
        // s. Later pieces are also quieter, from about 0.29 at the start down to 0.09.
        const double t0 = 0.06 + 0.95 * std::pow(rng.uniform(), 1.6);  // denser right after the pop
        const double hz = rng.range(2500, 6500);
        const double tau = rng.range(0.04, 0.09);
        const double amp = 0.05 + 0.25 * (1.0 - t0 / 1.2);
        modal(b, t0, {{hz, amp, tau}, {hz * 2.01, amp * 0.3, tau * 0.5}}, 0.001);
    }
    // Falling paper.
    Svf f;
    // The filter and the draws advance inside the callback, one step per sample; 0.03 + 1.17 s
    // runs exactly to the end of the buffer.
    b.add(0.03, 1.17, [&](double t) {
        f.run(rng.noise(), 5000, 0.7);
        return 0.06 * std::min(t / 0.05, 1.0) * std::exp(-t / 0.35) * f.hp;
    });
    finish(b, 0.7, 0.001, 0.08);
    return b;
}

// Variant 0 is the stacked chips; any other value gives the riffle.
Buffer bet(int variant) {
    Rng rng(51 + uint64_t(variant));
    if (variant == 0) {
        // Chips stacked one after another, then a two-note "ding-ding".
        Buffer b(1.0);
        const double times[] = {0.0, 0.10, 0.17, 0.22};
        for (double t0 : times) chip(b, rng, t0, rng.range(2600, 3300), rng.range(0.7, 1.0));
        bell(b, 0.38, midiHz(79), 0.5, 0.25);
        bell(b, 0.53, midiHz(84), 0.6, 0.35);
        finish(b, 0.6, 0.001, 0.06);
        return b;
    }
    // A riffle of chips rising in pitch, then a major chord.
    Buffer b(1.1);
    double t0 = 0;
    for (int i = 0; i < 9; ++i) {
        chip(b, rng, t0, 2400 + 90.0 * i + rng.range(-80, 80), rng.range(0.5, 0.8));
        // The spacing varies between 38 and 62 ms, so the ninth chip starts by 0.496 s at the
        // latest, ahead of the chord at 0.55 s.
        t0 += 0.05 + rng.range(-0.012, 0.012);
    }
    bell(b, 0.55, midiHz(84), 0.5, 0.35);
    bell(b, 0.56, midiHz(88), 0.4, 0.33);
    bell(b, 0.57, midiHz(91), 0.35, 0.3);
    finish(b, 0.6, 0.001, 0.06);
    return b;
}

Buffer lost() {
    Buffer b(1.3);
    struct Note {
        double start, dur, midi;
    };
    const Note notes[] = {{0.0, 0.32, 58}, {0.34, 0.32, 57}, {0.68, 0.6, 56}};
    for (const Note& n : notes) {
        // The last note is recognised by its address, so the loop has to bind by reference, and
        // the index has to follow if notes are added.
        const bool last = &n == &notes[2];
        double phase = 0;
        b.add(n.start, n.dur, [&](double t) {
            const double u = t / n.dur;
            double hz = midiHz(n.midi);
            // The last note gains a 5.5 Hz vibrato, full after 0.3 s at 2.5 % either way, while
            // its pitch sags by 3 %. The others only sag by 1.2 %.
            if (last) hz *= 1.0 + 0.025 * std::min(t / 0.3, 1.0) * std::sin(kTwoPi * 5.5 * t) - 0.03 * u * u;
            else hz *= 1.0 - 0.012 * u * u;
            phase += kTwoPi * hz / kRate;
            // Brightness opens and closes through each note: the plunger-mute "wah".
            const double bright = 1.0 + 4.0 * std::pow(std::sin(kPi * std::min(u * 1.3, 1.0)), 1.5);
            double v = 0;
            for (int k = 1; k <= 12; ++k)
                v += std::pow(double(k), -1.2) * std::exp(-(k - 1) / bright) * std::sin(k * phase);
            // Both ends of each note reach zero, so the 20 ms gaps between notes start and stop
            // without a click.
            const double env = std::min(t / 0.03, 1.0) * std::min((n.dur - t) / 0.05, 1.0);
            return env * v;
        });
    }
    finish(b, 0.45, 0.002, 0.05);  // dense waveform: a lower peak matches the loudness of the chimes
    return b;
}

Buffer star(int n) {
    // n must be 0, 1 or 2; it is not checked.
    const double roots[] = {84, 88, 91};  // C6, E6, G6: each star climbs the chord
    // The bells ring longer than the buffer (7 * 0.3 = 2.1 s), so add cuts them and the fade-out
    // in finish closes the cut. The third star gets more room for its two extra notes.
    Buffer b(n == 2 ? 1.1 : 0.8);
    bell(b, 0, midiHz(roots[n]), 1.0, 0.3);
    bell(b, 0, midiHz(roots[n] - 12), 0.3, 0.25);  // body an octave below
    if (n == 2) {
        bell(b, 0.12, midiHz(96), 0.6, 0.3);
        bell(b, 0.22, midiHz(100), 0.35, 0.25);
    }
    finish(b, 0.6, 0.002, 0.08);
    return b;
}

Buffer note() {
    Buffer b(0.4);
    // Odd harmonics only, weaker than in a true square wave, for a softer tone.
    auto square = [](double ph) {
        return std::sin(ph) + 0.2 * std::sin(3 * ph) + 0.08 * std::sin(5 * ph) + 0.04 * std::sin(7 * ph);
    };
    // The first tone fades to zero over its last 4 ms and the second rises from zero in 3 ms, so
    // the change of pitch at 0.075 s has no step.
    b.add(0, 0.075, [&](double t) {
        return std::min((0.075 - t) / 0.004, 1.0) * square(kTwoPi * midiHz(83) * t);
    });
    b.add(0.075, 0.325, [&](double t) {
        return std::min(t / 0.003, 1.0) * std::exp(-t / 0.11) * square(kTwoPi * midiHz(88) * t);
    });
    finish(b, 0.5, 0.002, 0.03);
    return b;
}

Buffer rollup() {
    Buffer b(0.5);
    Rng rng(61);
    Svf f;
    b.add(0, 0.5, [&](double t) {
        const double u = t / 0.5;
        // The band climbs evenly in pitch from 500 Hz towards 3500 Hz, passing about 1323 Hz
        // halfway.
        f.run(rng.noise(), 500.0 * std::pow(7.0, u), 2.0);
        return 0.9 * std::pow(std::sin(kPi * u), 1.5) * f.bp;
    });
    // Ratchet speeding up from 18 to 40 ticks per second.
    double t = 0.02;
    while (t < 0.46) {
        const double u = t / 0.5;
        modal(b, t, {{2200 + 800 * u, 0.12 * std::sin(kPi * u) + 0.02, 0.004}});
        // The gap is taken from the current position, so it shrinks as t grows: about 53 ms after
        // the first tick, 26 ms near the end.
        t += 1.0 / (18.0 + 22.0 * u);
    }
    finish(b, 0.4, 0.01, 0.04);
    return b;
}

Buffer whoosh() {
    Buffer b(0.4);
    Rng rng(71);
    Svf f, g;
    b.add(0, 0.4, [&](double t) {
        const double ta = 0.12;
        const double env = t < ta ? (t / ta) * (t / ta) : std::exp(-(t - ta) / 0.08);
        // Both halves meet at 2000 Hz when t reaches ta (250 * 8 and 700 + 1300), and the envelope
        // is 1 on both sides, so the turn is smooth.
        const double hz = t < ta ? 250.0 * std::pow(8.0, t / ta) : 700.0 + 1300.0 * std::exp(-(t - ta) / 0.08);
        // One draw feeds both filters, so the low layer follows the same noise as the band above
        // it.
        const double x = rng.noise();
        f.run(x, hz, 1.2);
        g.run(x, hz * 0.5, 0.7);
        return env * (f.bp + 0.5 * g.lp);
    });
    finish(b, 0.45, 0.01, 0.03);
    return b;
}

Buffer music() {
    // 8 bars at 120 bpm = exactly 16 s. Every voice writes modulo the length, so tails of the last
    // bar ring into the first and the seam is as continuous as any other point of the loop.
    constexpr double kBeat = 0.5;
    constexpr double kBar = 4 * kBeat;
    Buffer b(8 * kBar);
    b.loop = true;

    struct Chord {
        int bass;
        int pad[4];
    };
    const Chord chords[8] = {
        {48, {60, 64, 67, 71}},  // Cmaj7
        {45, {57, 60, 64, 67}},  // Am7
        {41, {53, 57, 60, 64}},  // Fmaj7
        {43, {55, 59, 62, 67}},  // G
        {48, {60, 64, 67, 71}},  // Cmaj7
        {40, {55, 59, 62, 64}},  // Em7
        {41, {53, 57, 60, 64}},  // Fmaj7
        {43, {55, 59, 62, 65}},  // G7, resolves into bar 1 across the seam
    };

    auto pad = [&](double t0, double dur, double hz, double amp) {
        const double attack = 0.4, release = 0.8;
        // The note sounds for its release beyond dur, so each chord fades out under the 0.4 s
        // attack of the next one.
        b.add(t0, dur + release, [=](double t) {
            const double env = std::min(t / attack, 1.0) * (t < dur ? 1.0 : std::max(0.0, 1.0 - (t - dur) / release));
            double v = 0;
            for (int k = 1; k <= 6; ++k) {
                const double a = 1.0 / (k * k);
                // Two copies a few cents apart give a slow chorus.
                v += a * (std::sin(kTwoPi * hz * k * t * 1.0017) + std::sin(kTwoPi * hz * k * t * 0.9983));
            }
            return amp * env * env * v;
        });
    };
    auto bass = [&](double t0, double dur, double hz, double amp) {
        b.add(t0, dur + 0.1, [=](double t) {
            // The clamp holds the level up to dur and then brings it to zero over the extra 0.1 s,
            // which overlaps the next bass note.
            const double env = std::min(t / 0.01, 1.0) * std::exp(-t / 0.5) * std::clamp((dur + 0.1 - t) / 0.1, 0.0, 1.0);
            const double ph = kTwoPi * hz * t;
            return amp * env * (std::sin(ph) + 0.45 * std::sin(2 * ph) + 0.2 * std::sin(3 * ph));
        });
    };
    auto pluck = [&](double t0, double hz, double amp) {
        b.add(t0, 1.2, [=](double t) {
            const double env = std::min(t / 0.004, 1.0) * std::exp(-t / 0.32) * std::min((1.2 - t) / 0.05, 1.0);
            const double ph = kTwoPi * hz * t;
            // The sine's phase is pushed by its own octave, with a depth that dies away in about
            // 50 ms: a bright attack, then a nearly plain tone.
            return amp * env * (std::sin(ph + 0.6 * std::exp(-t / 0.05) * std::sin(2 * ph)) + 0.15 * std::sin(3 * ph));
        });
    };

    const int arpA[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    const int arpB[8] = {0, 2, 1, 3, 2, 4, 3, 1};
    for (int bar = 0; bar < 8; ++bar) {
        const Chord& c = chords[bar];
        const double t0 = bar * kBar;
        for (int n : c.pad) pad(t0, kBar, midiHz(n), 0.045);
        // Root for two beats, the fifth for one and a half, then the octave for the last half
        // beat, which fills the bar exactly.
        bass(t0, 2 * kBeat, midiHz(c.bass), 0.35);
        bass(t0 + 2 * kBeat, 1.5 * kBeat, midiHz(c.bass + 7), 0.28);
        bass(t0 + 3.5 * kBeat, 0.5 * kBeat, midiHz(c.bass + 12), 0.18);
        const int* arp = bar < 4 ? arpA : arpB;
        for (int i = 0; i < 8; ++i) {
            const int idx = arp[i];
            // Indices 0 to 3 are the pad notes an octave up; 4 is the lowest pad note two octaves
            // up. For Cmaj7, 3 gives 83 and 4 gives 84.
            const int midi = idx == 4 ? c.pad[0] + 24 : c.pad[idx] + 12;
            pluck(t0 + i * kBeat / 2, midiHz(midi), i == 0 ? 0.14 : 0.1);
        }
    }
    finish(b, 0.5);
    return b;
}

// ---------------------------------------------------------------------------------------------

void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::filesystem::path& path, const Buffer& b) {
    const uint32_t dataBytes = uint32_t(b.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44. For click, 2646
    // samples make 5292 data bytes, 5328 here and a file of 5336 bytes.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (double x : b.s) {
        // Full scale is symmetric, so -32768 is never written. The casts below keep the two's
        // complement bits: -1 is stored as FF FF.
        const long q = std::clamp(std::lround(x * 32767.0), -32767L, 32767L);
        put16(out, uint16_t(int16_t(q)));
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(out.data(), std::streamsize(out.size()));
    // Closing before the test flushes the stream's buffer, so a write that fails only then is
    // reported too.
    f.close();
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("assets/sounds");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::cerr << "gen_sounds: cannot create output folder '" << dir.string() << "': "
                  << (ec ? ec.message() : "not a directory") << "\n";
        return 1;
    }

    struct Entry {
        const char* name;
        // A plain function pointer: lambdas that capture nothing convert to it, and they fix the
        // variant to a valid index.
        Buffer (*make)();
    };
    const Entry clips[] = {
        {"click.wav", click},
        {"pick.wav", pick},
        {"placed.wav", placed},
        {"collide1.wav", [] { return collide(0); }},
        {"collide2.wav", [] { return collide(1); }},
        {"collide3.wav", [] { return collide(2); }},
        {"typing.wav", typing},
        {"confetti.wav", confetti},
        {"bet1.wav", [] { return bet(0); }},
        {"bet2.wav", [] { return bet(1); }},
        {"lost.wav", lost},
        {"star1.wav", [] { return star(0); }},
        {"star2.wav", [] { return star(1); }},
        {"star3.wav", [] { return star(2); }},
        {"note.wav", note},
        {"rollup.wav", rollup},
        {"music.wav", music},
        {"whoosh.wav", whoosh},
    };
    for (const Entry& e : clips) {
        const fs::path path = dir / e.name;
        // Cleared so that the message cannot show an error left over from an earlier call; if it
        // is still 0 after a failure, the generic text is used.
        errno = 0;
        if (!writeWav(path, e.make())) {
            std::cerr << "gen_sounds: cannot write '" << path.string() << "': "
                      << (errno ? std::strerror(errno) : "write failed") << "\n";
            return 1;
        }
    }
    std::cout << "gen_sounds: wrote " << std::size(clips) << " clips to " << dir.string() << "\n";
    return 0;
}
