#include "core/AttractionField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Magnet.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"

// Pull is inlined into both methods' loops. The two copies round alike only while no multiply and add
// are fused into one: this file is built with -ffp-contract=off (CMakeLists.txt), and the equivalence
// test compares the methods bit for bit.

namespace orb {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Cells per axis at most: enough that a pile of n bodies spreads over about 4n cells. A few dozen
// bodies are quicker to test one by one than to sort.
int MaxCellsPerAxis(size_t n) { return n < 32 ? 1 : std::clamp(static_cast<int>(2 * std::sqrt(double(n))) + 1, 1, 256); }

// f where `keep` is all ones, else -0: adding -0 leaves every float as it was (+0 and -0 included), just
// as adding nothing does. Bit masks rather than a choice of floats, so that the compiler vectorises it
// (memcpy, as the browser build's library has no std::bit_cast).
float KeptOrNothing(float f, uint32_t keep) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = (bits & keep) | (~keep & 0x80000000u);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bodies past the end of the snapshot's arrays, so that a run may be rounded up to whole vectors.
constexpr size_t kPadding = 15;

// One magnet's pull over the snapshot: its runs are [begin, begin + count) of these arrays.
struct PullJob {
    Vec3 self;
    float range, strength;
    const float *xs, *ys, *zs;
    float *fx, *fy, *fz;
    size_t own;  // the magnet's own body, or past the end
};

// Pull's arithmetic for a run of bodies at once, added to their sums, so that it vectorises: the same
// operations in the same order, so the same bits (the equivalence test holds both to it). A body that
// Pull would refuse gets nothing, and so do the run's body `skip` (the magnet's own; -1 for none) and
// the bodies from `count` to `whole` (a run rounded up to whole vectors, past its end).
[[gnu::always_inline]] inline void PullLoop(Vec3 self, float range, float strength, const float* __restrict xs,
                                            const float* __restrict ys, const float* __restrict zs, int count, int whole,
                                            int skip, float* __restrict fx, float* __restrict fy, float* __restrict fz) {
    const float sx = self.x, sy = self.y, sz = self.z;
    for (int k = 0; k < whole; ++k) {
        const float ex = sx - xs[k], ey = sy - ys[k], ez = sz - zs[k];
        const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
        const bool apart = d > 0.00001f;
        const float by = apart ? d : 1.0f;
        const float ux = ex / by, uy = ey / by, uz = ez / by;
        const uint32_t pulled = -static_cast<uint32_t>(d < range && k != skip && k < count);
        fx[k] += KeptOrNothing((apart ? ux : 0.0f) * strength, pulled);
        fy[k] += KeptOrNothing((apart ? uy : 0.0f) * strength, pulled);
        fz[k] += KeptOrNothing((apart ? uz : 0.0f) * strength, pulled);
    }
}

// One run, `Lanes` bodies at a time: rounded up to whole vectors, so that a short run does not end body
// by body.
template <int Lanes>
[[gnu::always_inline]] inline void PullLoop(const PullJob& j, uint32_t begin, uint32_t count) {
    static_assert(Lanes - 1 <= static_cast<int>(kPadding));
    const int skip = j.own >= begin && j.own - begin < count ? static_cast<int>(j.own - begin) : -1;
    const int n = static_cast<int>(count);
    PullLoop(j.self, j.range, j.strength, j.xs + begin, j.ys + begin, j.zs + begin, n, (n + Lanes - 1) / Lanes * Lanes, skip,
             j.fx + begin, j.fy + begin, j.fz + begin);
}

// The loop compiled for each vector width, chosen once by what the processor has. Square root,
// division, product and sum are exactly rounded in any width, and nothing is fused (-ffp-contract=off),
// so every width gives the same bits.
void Pull16(const PullJob& j, uint32_t begin, uint32_t count) { PullLoop<4>(j, begin, count); }
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void Pull32(const PullJob& j, uint32_t begin, uint32_t count) { PullLoop<8>(j, begin, count); }
[[gnu::target("avx512f")]] void Pull64(const PullJob& j, uint32_t begin, uint32_t count) { PullLoop<16>(j, begin, count); }
#endif

int WidestVectorBytes() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f")) return 64;
    if (__builtin_cpu_supports("avx2")) return 32;
#endif
    return 16;
}

using PullFn = void (*)(const PullJob&, uint32_t, uint32_t);

PullFn PullFor(int bytes) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (bytes >= 64) return Pull64;
    if (bytes >= 32) return Pull32;
#endif
    return Pull16;
}

int gVectorBytes = 0;  // in use: 0 until the first pull asks
PullFn gPull = Pull16;

}  // namespace

AttractionField& AttractionField::Get() {
    static AttractionField f;
    return f;
}

void AttractionField::Install() { Engine::Get().AddSystem(&Get(), Phase::PrePhysics); }

void AttractionField::Attract(const Magnet& m) {
    if (method == Method::Reference) AttractReference(m);
    else Get().AttractGrid(m);
}

bool AttractionField::Pull(Vec3 self, Vec3 other, float range, float strength, Vec3& force) {
    const float d = Vec3::Distance(self, other);
    if (!(d < range)) return false;
    // Coincident bodies get no push rather than a NaN direction.
    const Vec3 u = d > 0.00001f ? (self - other) / d : Vec3{};
    force = u * strength;
    return true;
}

void AttractionField::AttractReference(const Magnet& m) {
    // Queued sums go to their bodies first, so that these forces come after them.
    Get().Invalidate();
    const Vec3 self = m.transform()->position();
    const float range = m.magnetProperties.attractDistance, strength = m.magnetProperties.magnetStrength;
    for (RigidBody* body : Physics::AllRigidBodies()) {
        if (body->gameObject() == m.gameObject()) continue;
        Vec3 f;
        if (Pull(self, body->transform()->position(), range, strength, f)) body->AddForce(f, ForceMode::Force);
    }
}

int AttractionField::VectorBytes() { return gVectorBytes ? gVectorBytes : WidestVectorBytes(); }

int AttractionField::SetVectorBytes(int most) {
    const int widest = WidestVectorBytes();
    gVectorBytes = most > 0 && most < widest ? (most >= 32 ? 32 : 16) : widest;
    gPull = PullFor(gVectorBytes);
    return gVectorBytes;
}

void AttractionField::Invalidate() {
    if (!valid_) return;
    valid_ = false;
    for (size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        if (Object::Lookup(e.bodyId) != e.body) continue;
        Vec3 sum{fx_[k], fy_[k], fz_[k]};
        // A force other code queued on the body while the snapshot lived (between two magnets' pulls)
        // is kept, after the pulls, rather than written over.
        const Vec3 now = e.body->queuedForce();
        if (std::memcmp(&now, &e.queued, sizeof now) != 0) sum = sum + (now - e.queued);
        e.body->SetQueuedForce(sum);
    }
}

// A place's cell: truncation is floor for the positive quotients it is left with, and quicker.
int AttractionField::CellX(double x) const {
    const double c = (x - minX_) * invCell_;
    if (!(c > 0)) return 0;
    return c >= nx_ - 1 ? nx_ - 1 : static_cast<int>(c);
}

int AttractionField::CellZ(double z) const {
    const double c = (z - minZ_) * invCell_;
    if (!(c > 0)) return 0;
    return c >= nz_ - 1 ? nz_ - 1 : static_cast<int>(c);
}

void AttractionField::Build(float firstRange) {
    Invalidate();
    scratch_.clear();
    for (RigidBody* body : Physics::AllRigidBodies()) {
        const Vec3 p = body->transform()->position();
        // From a finite magnet, a body at a non-finite position is at an infinite or NaN distance:
        // never pulled, so never tested.
        if (Finite(p)) scratch_.push_back({p, body, body->gameObject(), body->Id(), {}});
    }
    valid_ = true;
    nx_ = nz_ = 1;
    minX_ = minZ_ = 0;
    invCell_ = 0;
    const int most = MaxCellsPerAxis(scratch_.size());
    if (most == 1) {
        // One cell holds them all, already in search order.
        entries_.swap(scratch_);
        cellStart_.assign({0, static_cast<uint32_t>(entries_.size())});
        SplitPositions();
        return;
    }
    double maxX = scratch_[0].pos.x, maxZ = scratch_[0].pos.z;
    minX_ = maxX, minZ_ = maxZ;
    for (const Entry& e : scratch_) {
        minX_ = std::min(minX_, double(e.pos.x)), maxX = std::max(maxX, double(e.pos.x));
        minZ_ = std::min(minZ_, double(e.pos.z)), maxZ = std::max(maxZ, double(e.pos.z));
    }
    // Cells half as wide as the first range (in a level every magnet has the same one), so that a
    // row's cells follow the range's circle closely, but never so many that an empty board costs more
    // than its bodies.
    const double cell = std::max({double(firstRange) * 0.5, (maxX - minX_) / most, (maxZ - minZ_) / most});
    if (std::isfinite(cell) && cell > 0) {
        invCell_ = 1 / cell;
        nx_ = std::min(most, static_cast<int>((maxX - minX_) * invCell_)) + 1;
        nz_ = std::min(most, static_cast<int>((maxZ - minZ_) * invCell_)) + 1;
    }
    // Counting sort by cell; bodies keep their search order within a cell.
    cellStart_.assign(static_cast<size_t>(nx_) * nz_ + 1, 0);
    cellOf_.resize(scratch_.size());
    for (size_t k = 0; k < scratch_.size(); ++k) {
        const uint32_t c = static_cast<uint32_t>(CellZ(scratch_[k].pos.z) * nx_ + CellX(scratch_[k].pos.x));
        cellOf_[k] = c;
        ++cellStart_[c + 1];
    }
    for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    entries_.resize(scratch_.size());
    next_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t k = 0; k < scratch_.size(); ++k) entries_[next_[cellOf_[k]]++] = scratch_[k];
    SplitPositions();
}

void AttractionField::SplitPositions() {
    const size_t n = entries_.size();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t slot = entries_[k].object->Id().index;
        if (slot >= entryOf_.size()) entryOf_.resize(slot + 1);
        entryOf_[slot] = static_cast<uint32_t>(k);
    }
    for (std::vector<float>* a : {&px_, &py_, &pz_, &fx_, &fy_, &fz_}) a->assign(n + kPadding, 0.0f);
    for (size_t k = 0; k < n; ++k) {
        Entry& e = entries_[k];
        px_[k] = e.pos.x, py_[k] = e.pos.y, pz_[k] = e.pos.z;
        e.queued = e.body->queuedForce();
        fx_[k] = e.queued.x, fy_[k] = e.queued.y, fz_[k] = e.queued.z;
    }
}

size_t AttractionField::OwnEntry(const GameObject* own) const {
    const uint32_t slot = own->Id().index;
    if (slot < entryOf_.size()) {
        const uint32_t k = entryOf_[slot];
        if (k < entries_.size() && entries_[k].object == own) return k;
    }
    return entries_.size();
}

void AttractionField::AttractGrid(const Magnet& m) {
    const float range = m.magnetProperties.attractDistance, strength = m.magnetProperties.magnetStrength;
    // A distance is never negative (or is NaN), so nothing is strictly closer than such a range.
    if (!(range > 0)) return;
    const Vec3 self = m.transform()->position();
    // From a non-finite position every distance is infinite or NaN.
    if (!Finite(self)) return;
    const bool inStep = Time::inFixedStep;
    if (!inStep || !valid_) Build(range);

    // Wider than the range by more than any rounding of the float distance: a body that Pull accepts
    // is never outside these bounds. The bounds only choose what Pull sees, never what it decides.
    const double reach = double(range) * (1 + 1e-5) + 1e-18;
    const double reach2 = reach * reach;
    const bool bounded = std::isfinite(reach) && nx_ * nz_ > 1;
    int z0 = 0, z1 = nz_ - 1;
    if (bounded) z0 = CellZ(double(self.z) - reach), z1 = CellZ(double(self.z) + reach);
    if (gVectorBytes == 0) SetVectorBytes(0);
    const PullFn pull = gPull;
    const PullJob job{self, range, strength, px_.data(), py_.data(), pz_.data(), fx_.data(), fy_.data(), fz_.data(), OwnEntry(m.gameObject())};
    for (int z = z0; z <= z1; ++z) {
        int x0 = 0, x1 = nx_ - 1;
        if (bounded) {
            // Only the cells of this row that the range's circle reaches: its half chord at the row's
            // nearest z. The first and last rows also hold everything beyond the grid, so they take
            // the whole reach.
            double half = reach;
            if (z > 0 && z < nz_ - 1) {
                const double lo = minZ_ + z / invCell_, hi = minZ_ + (z + 1) / invCell_;
                const double dz = std::max({0.0, lo - self.z, self.z - hi});
                half = std::sqrt(std::max(0.0, reach2 - dz * dz));
            }
            x0 = CellX(double(self.x) - half), x1 = CellX(double(self.x) + half);
        }
        const uint32_t* row = cellStart_.data() + static_cast<size_t>(z) * nx_;
        const uint32_t begin = row[x0], end = row[x1 + 1];
        if (begin < end) pull(job, begin, end - begin);
    }
    // A snapshot taken outside a physics step is nobody's to reuse: its forces go to the bodies now.
    if (!inStep) Invalidate();
}

}  // namespace orb
