/*
 * Stores only the local placement and works out world values by walking the parent pointers, so
 * nothing cached has to be refreshed when an ancestor moves. World setters go the other way: they
 * bring the value into the parent's space and store the local result. Reparenting keeps the parent
 * pointer, the child or root list, the subtree's scene pointers and the active state in step.
 * Sibling order lives in the list of the parent's GameObject or of the scene, not here.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {

ENGINE_REGISTER_COMPONENT_NAMED(Transform, "Transform")

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
    Vector3 p = localPosition_;
    // Each level scales, then rotates, then moves. A child at x = 1 under an unrotated parent at x
    // = 10 with scale 2 lands at 1 * 2 + 10 = 12.
    for (const Transform* t = parent_; t; t = t->parent_) {
        p = t->localRotation_ * Vector3::Scale(t->localScale_, p) + t->localPosition_;
    }
    return p;
}

void Transform::setPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    return q;
}

void Transform::setRotation(const Quaternion& q) {
    Quaternion n = Quaternion::Normalize(q);
    // World is parent times local, so the parent's inverse goes on the left.
    localRotation_ = parent_ ? Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * n) : n;
}

// Multiplies the scales axis by axis and leaves rotation out, so under a rotated, unevenly scaled
// parent it only approximates the real shape.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(t->localScale_, s);
    return s;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 r = p;
    for (const Transform* t = this; t; t = t->parent_) {
        r = t->localRotation_ * Vector3::Scale(t->localScale_, r) + t->localPosition_;
    }
    return r;
}

// Recurses up to the root first, then undoes one level at a time on the way back: move, rotation,
// scale. An axis with scale 0 has no inverse and gives 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 local = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 r = Quaternion::Inverse(localRotation_) * (local - localPosition_);
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {safeDiv(r.x, localScale_.x), safeDiv(r.y, localScale_.y), safeDiv(r.z, localScale_.z)};
}

void Transform::Translate(const Vector3& delta, bool relativeToSelf) {
    setPosition(position() + (relativeToSelf ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool relativeToSelf) {
    Quaternion q = Quaternion::Euler(eulerDegrees);
    if (relativeToSelf) {
        // Multiplied on the right, the turn is about the object's own axes; on the left, as below,
        // about the world's.
        localRotation_ = localRotation_ * q;
    } else {
        setRotation(q * rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float degrees, bool relativeToSelf) {
    if (relativeToSelf) {
        localRotation_ = localRotation_ * Quaternion::AngleAxis(degrees, axis);
    } else {
        setRotation(Quaternion::AngleAxis(degrees, axis) * rotation());
    }
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    Vector3 dir = worldPoint - position();
    // This is a squared length: a target closer than a millionth of a unit gives no usable
    // direction, and the rotation stays.
    if (dir.SqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    parent_->gameObject()->RemoveChild(gameObject());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && (newParent == this || newParent->IsChildOf(*this))) return;  // would make a cycle
    GameObject* go = gameObject();
    // Read before parent_ changes, since these calls walk the old chain.
    Vector3 pos = position();
    Quaternion rot = rotation();
    Vector3 scale = lossyScale();

    Scene* oldScene = go->scene_;
    if (parent_) {
        DetachFromParent();
    } else if (oldScene) {
        oldScene->RemoveRoot(go);
    }
    parent_ = newParent;
    if (newParent) {
        newParent->gameObject()->AddChild(go);
    } else if (oldScene) {
        oldScene->AddRoot(go);
    }
    Scene* newScene = newParent ? newParent->gameObject()->scene_ : oldScene;
    if (newScene != oldScene && newScene) {
        std::vector<Transform*> stack{this};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject()->scene_ = newScene;
            for (Transform* c : t->children()) stack.push_back(c);
        }
    }

    if (worldPositionStays) {
        setPosition(pos);
        setRotation(rot);
        Vector3 ps = newParent ? newParent->lossyScale() : Vector3::One();
        // World scale 6 under a parent scale of 2 stores 3; under 0 the 6 is kept, as no local
        // value could bring it back.
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)};
    }

    // Comes last, so whatever the change of state sets off finds parent, scene and placement
    // settled.
    if (go->scene_) {
        bool parentActive = newParent ? newParent->gameObject()->activeInHierarchy() : true;
        go->SetActiveInHierarchy(go->activeSelf() && parentActive);
    }
}

size_t Transform::GetSiblingIndex() const {
    if (parent_) return parent_->gameObject()->children_.IndexOf(gameObject());
    if (Scene* s = gameObject()->scene_) return s->roots_.IndexOf(gameObject());
    return 0;
}

void Transform::SetSiblingIndex(size_t index) {
    GameObject* go = gameObject();
    if (parent_) {
        GameObject* parent = parent_->gameObject();
        if (!parent->children_.Contains(go)) return;
        parent->RemoveChild(go);
        parent->AddChild(go, index);
        return;
    }
    SiblingList* list = go->scene_ ? &go->scene_->roots_ : nullptr;
    if (!list || !list->Contains(go)) return;
    // The index counts the siblings left after the removal: in [A, B, C], moving A to 1 gives [B,
    // A, C].
    list->Remove(go);
    list->Insert(index, go);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<size_t>(-1));
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

// Goes down one name per path part and takes the first child that matches, without going back to
// try a second child of the same name. With a child "a", the path "a/" finds it too; an empty path
// or an unmatched part gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty() && current) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children()) {
            if (c->gameObject()->name() == part) {
                next = c;
                break;
            }
        }
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(current == this ? nullptr : current);
}

}  // namespace engine
