#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace orb {

// Every game object has exactly one Transform (or a RectTransform for UI), created with it.
class Transform : public Component {
    ORB_COMPONENT(Transform)
public:
    Transform() = default;

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; Touch(); }
    void SetLocalRotation(Quat q) { localRotation_ = q.Normalized(); Touch(); }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }
    void SetLocalScale(Vec3 s) { localScale_ = s; Touch(); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vec3 TransformPoint(Vec3 p) const { return localToWorldMatrix().MultiplyPoint(p); }
    Vec3 InverseTransformPoint(Vec3 p) const { return worldToLocalMatrix().MultiplyPoint(p); }
    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }

    Transform* parent() const { return parent_; }
    // Keeps the world pose by default, as reparenting a magnet into a tray slot expects.
    void SetParent(Transform* p, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return (i >= 0 && i < childCount()) ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* Find(const std::string& childPath) const;  // "A/B", relative
    int GetSiblingIndex() const;
    bool IsChildOf(const Transform* p) const;

    // Bumped on every change of this transform; the physics layer uses it to spot teleports.
    uint64_t version() const { return version_; }
    // Bumped on every change of any transform.
    static uint64_t writes() { return writes_; }

protected:
    void Touch();

private:
    friend class World;
    friend class GameObject;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t version_ = 0;
    inline static uint64_t writes_ = 0;
};

}  // namespace orb
