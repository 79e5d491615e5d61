#pragma once
// The magnets' attraction step, with the work of one physics step shared by every magnet.
//
// The plain scan (Method::Reference) is what each magnet did on its own: search the scene for rigid
// bodies, then test the distance to every one. Method::Grid takes one snapshot of the bodies and their
// positions per physics step, buckets them by cell over the board plane (x, z), and has each magnet
// test only the bodies in the cells its range reaches. The grid only decides which bodies are tested:
// the test itself and the force are the reference's arithmetic (Pull), and the magnets still run one
// after another in their own order, so every body receives the same force terms in the same order and
// sums them to the same bits. Which bodies a magnet visits first does not matter: each body keeps its
// own sum. The snapshot keeps those sums itself, side by side in cell order so that a row of cells adds
// its forces in one vectorised pass, starting from what each body had queued when the snapshot was
// taken; handing them over (Invalidate) replaces each body's queued force with its sum, plus whatever
// other code queued on it meanwhile.
//
// The snapshot is taken by the first magnet that pulls in a physics step (the magnets pull in their
// FixedUpdate) and handed over and dropped by this system's FixedStep, which runs after every
// FixedUpdate of the step and before the physics step moves anything (Phase::PrePhysics). So it relies
// on nothing moving, adding or removing a rigid body between two magnets' FixedUpdate in one step (only
// magnets run there); a force queued there by other means is kept, added after the pulls, so its sum
// may differ from the plain scan's in the last bits. Outside a
// physics step every call takes a fresh snapshot and hands its forces over before it returns.
#include <cstdint>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace orb {

class GameObject;
class Magnet;
class RigidBody;

class AttractionField : public EngineSystem {
public:
    enum class Method { Reference, Grid };
    // The game uses Grid; tests and benchmarks switch to compare.
    static inline Method method = Method::Grid;

    static AttractionField& Get();
    // Adds the field to the frame before physics (the game's registration does it at boot): the
    // engine calls only the systems it had when a frame began, and every physics step, the first
    // one included, must end a snapshot's life.
    static void Install();

    // One magnet's attraction step, by `method`.
    static void Attract(const Magnet& m);
    static void AttractReference(const Magnet& m);
    void AttractGrid(const Magnet& m);

    // The pull of a magnet at `self` on a body at `other`: false when the body is out of range
    // (distance not strictly less than `range`). The plain scan calls it; the grid runs the same
    // operations over a row of cells at once, and the equivalence test holds the two to the same bits.
    static bool Pull(Vec3 self, Vec3 other, float range, float strength, Vec3& force);

    // The widest vectors the grid's pull loop uses, in bytes: 64 or 32 where the processor has them,
    // else 16 (the baseline). Every width gives the same bits; tests set each in turn to hold them to
    // it. SetVectorBytes uses the widest the processor has up to `most` (0: no limit), and returns it.
    static int VectorBytes();
    static int SetVectorBytes(int most);

    // Hands the snapshot's sums to their bodies (those still alive) and drops it; the next pull takes a
    // new one.
    void Invalidate();

    // EngineSystem: each fixed step ends the snapshot's life, before the bodies move, and so does a
    // scene change (before the old scene's bodies go).
    void FixedStep(float) override { Invalidate(); }
    void SceneUnloading() override { Invalidate(); }
    void SceneLoaded() override { Invalidate(); }

private:
    AttractionField() = default;
    struct Entry {
        Vec3 pos;
        RigidBody* body = nullptr;
        GameObject* object = nullptr;
        ObjectId bodyId;  // to hand the sum over only while the body lives
        Vec3 queued;      // the body's queued force when the snapshot was taken (newtons)
    };
    void Build(float firstRange);
    void SplitPositions();
    size_t OwnEntry(const GameObject* own) const;  // its body's place in entries_, or entries_.size()
    int CellX(double x) const;
    int CellZ(double z) const;

    bool valid_ = false;
    std::vector<Entry> scratch_;     // bodies in search order, finite positions only
    std::vector<Entry> entries_;     // the same, ordered by cell
    std::vector<float> px_, py_, pz_;  // entries_' positions, one array per axis
    std::vector<float> fx_, fy_, fz_;  // entries_' queued force so far (newtons), one array per axis
    std::vector<uint32_t> entryOf_;    // place in entries_ of the body on the object of each id slot, or stale
    std::vector<uint32_t> cellOf_;     // cell of scratch_[k]
    std::vector<uint32_t> next_;       // while sorting: next free place of each cell
    std::vector<uint32_t> cellStart_;  // entries_ of cell c: [cellStart_[c], cellStart_[c + 1]); rows run along x
    int nx_ = 1, nz_ = 1;
    double minX_ = 0, minZ_ = 0, invCell_ = 0;
};

}  // namespace orb
