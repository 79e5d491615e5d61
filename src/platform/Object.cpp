#include "platform/Object.h"

#include <cassert>
#include <vector>

namespace orb {
namespace {
struct Slot {
    Object* obj = nullptr;
    uint32_t gen = 1;
};
// Slot 0 stays empty so that index 0 means null. Freed slots are reused LIFO, which keeps
// ids deterministic for a given sequence of creations and destructions.
// Never destroyed: objects owned by other statics may die after this table would have.
std::vector<Slot>& Slots() {
    static auto* s = new std::vector<Slot>(1);
    return *s;
}
std::vector<uint32_t>& FreeList() {
    static auto* f = new std::vector<uint32_t>();
    return *f;
}
}  // namespace

Object::Object() {
    auto& slots = Slots();
    auto& freeList = FreeList();
    uint32_t index;
    if (!freeList.empty()) {
        index = freeList.back();
        freeList.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.push_back({});
    }
    slots[index].obj = this;
    id_ = {index, slots[index].gen};
}

Object::~Object() {
    auto& slots = Slots();
    assert(id_.index < slots.size() && slots[id_.index].obj == this);
    slots[id_.index].obj = nullptr;
    ++slots[id_.index].gen;
    FreeList().push_back(id_.index);
}

Object* Object::Lookup(ObjectId id) {
    auto& slots = Slots();
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    const Slot& s = slots[id.index];
    return s.gen == id.gen ? s.obj : nullptr;
}

}  // namespace orb
