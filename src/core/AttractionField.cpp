#include "core/AttractionField.h"

#include <algorithm>
#include <cmath>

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

// Pull's arithmetic for a run of bodies at once, so that it vectorises: the same operations in the
// same order, so the same bits (the equivalence test holds both to it). A distance that Pull would
// refuse is kept for the caller to test.
void PullRun(Vec3 self, float strength, const float* __restrict xs, const float* __restrict ys, const float* __restrict zs, int count,
             float* __restrict dist, float* __restrict fx, float* __restrict fy, float* __restrict fz) {
    const float sx = self.x, sy = self.y, sz = self.z;
    for (int k = 0; k < count; ++k) {
        const float ex = sx - xs[k], ey = sy - ys[k], ez = sz - zs[k];
        const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
        const bool apart = d > 0.00001f;
        const float by = apart ? d : 1.0f;
        const float ux = ex / by, uy = ey / by, uz = ez / by;
        dist[k] = d;
        fx[k] = (apart ? ux : 0.0f) * strength;
        fy[k] = (apart ? uy : 0.0f) * strength;
        fz[k] = (apart ? uz : 0.0f) * strength;
    }
}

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
    const Vec3 self = m.transform()->position();
    const float range = m.magnetProperties.attractDistance, strength = m.magnetProperties.magnetStrength;
    for (RigidBody* body : Physics::AllRigidBodies()) {
        if (body->gameObject() == m.gameObject()) continue;
        Vec3 f;
        if (Pull(self, body->transform()->position(), range, strength, f)) body->AddForce(f, ForceMode::Force);
    }
}

void AttractionField::Invalidate() { valid_ = false; }

int AttractionField::CellX(double x) const {
    const double c = std::floor((x - minX_) * invCell_);
    if (!(c > 0)) return 0;
    return c >= nx_ - 1 ? nx_ - 1 : static_cast<int>(c);
}

int AttractionField::CellZ(double z) const {
    const double c = std::floor((z - minZ_) * invCell_);
    if (!(c > 0)) return 0;
    return c >= nz_ - 1 ? nz_ - 1 : static_cast<int>(c);
}

void AttractionField::Build(float firstRange) {
    scratch_.clear();
    for (RigidBody* body : Physics::AllRigidBodies()) {
        const Vec3 p = body->transform()->position();
        // From a finite magnet, a body at a non-finite position is at an infinite or NaN distance:
        // never pulled, so never tested.
        if (Finite(p)) scratch_.push_back({p, body, body->gameObject()});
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
    px_.resize(n), py_.resize(n), pz_.resize(n);
    for (size_t k = 0; k < n; ++k) px_[k] = entries_[k].pos.x, py_[k] = entries_[k].pos.y, pz_[k] = entries_[k].pos.z;
    if (dist_.size() < n) dist_.resize(n), fx_.resize(n), fy_.resize(n), fz_.resize(n);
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
    GameObject* own = m.gameObject();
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
        const int count = static_cast<int>(end - begin);
        PullRun(self, strength, px_.data() + begin, py_.data() + begin, pz_.data() + begin, count, dist_.data(), fx_.data(),
                fy_.data(), fz_.data());
        const float* dist = dist_.data();
        const float *fx = fx_.data(), *fy = fy_.data(), *fz = fz_.data();
        for (int k = 0; k < count; ++k) {
            if (!(dist[k] < range)) continue;
            const Entry& e = entries_[begin + k];
            if (e.object != own) e.body->AddForce({fx[k], fy[k], fz[k]}, ForceMode::Force);
        }
    }
    // A snapshot taken outside a physics step is nobody's to reuse.
    if (!inStep) valid_ = false;
}

}  // namespace orb
