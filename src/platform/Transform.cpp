/*
 * Places an object relative to its parent and works out world values by walking up the parent
 * chain on every call. World setters convert into the parent's space and store through the local
 * setters. SetParent keeps parent_ and the parent's children_ in step, and its refusal of cycles
 * is what lets the upward walks end.
 */
#include "platform/Transform.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/World.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Transform, Component)
void Transform::Reflect(TypeBuilder<Transform>&) {}

void Transform::Touch() {
    ++version_;
    ++writes_;
}

Vec3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().MultiplyPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    // Normalizing at each level stops rounding errors from growing down a deep chain.
    return parent_ ? (parent_->rotation() * localRotation_).Normalized() : localRotation_;
}

Vec3 Transform::lossyScale() const {
    // Multiplied per axis without regard to rotation, so a turned child under an uneven scale gets
    // an approximation.
    return parent_ ? Vec3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vec3 p) {
    SetLocalPosition(parent_ ? parent_->worldToLocalMatrix().MultiplyPoint(p) : p);
}

void Transform::SetRotation(Quat q) {
    // The parent's inverse cancels out when rotation() multiplies the parent back in.
    SetLocalRotation(parent_ ? parent_->rotation().Inverse() * q : q);
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    // A null `p` detaches to the root. Moving under itself or a descendant would close a loop and
    // is ignored.
    if (p == parent_ || p == this || (p && p->IsChildOf(this))) return;
    // World values and activity are read now, since they depend on the parent about to change.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    bool wasActive = gameObject()->activeInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = p;
    GameObject::ActivityChanged();
    if (p) p->children_.push_back(this);
    if (worldPositionStays) {
        Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
        // World scale 6 under a parent scale of 2 gives local 3; an axis where the parent is 0
        // keeps the world value instead of dividing.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
        SetRotation(wr);
        SetPosition(wp);
    }
    Touch();
    if (wasActive != gameObject()->activeInHierarchy()) World::Get().OnActiveChanged(gameObject());
}

// "a/b" looks for a direct child "a", then for "b" among its children. The first match wins among
// equal names, and a missing part gives null.
Transform* Transform::Find(const std::string& childPath) const {
    const Transform* cur = this;
    size_t start = 0;
    while (cur && start <= childPath.size()) {
        size_t slash = childPath.find('/', start);
        std::string part = childPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name == part) { next = c; break; }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// The walk starts at this transform, so it counts as its own child; null gives false.
bool Transform::IsChildOf(const Transform* p) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == p) return true;
    return false;
}

}  // namespace orb
