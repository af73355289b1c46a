#pragma once
// Position, rotation and scale of a GameObject relative to its parent, and the ordered hierarchy of
// children. World values are computed through the parent chain on demand. The children are listed on the
// GameObject (SiblingList): leaving a parent costs O(1), and a walk of children() survives hooks that add
// or remove children while it runs.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Transform final : public Component {
    ENGINE_COMPONENT(Transform, Component)

public:
    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(const Vector3& p) { localPosition_ = p; }
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(const Quaternion& q) { localRotation_ = Quaternion::Normalize(q); }
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(const Vector3& s) { localScale_ = s; }
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void setLocalEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e); }

    Vector3 position() const;
    void setPosition(const Vector3& p);
    Quaternion rotation() const;
    void setRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void setEulerAngles(const Vector3& e) { setRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }

    void Translate(const Vector3& delta, bool relativeToSelf = true);
    void Rotate(const Vector3& eulerDegrees, bool relativeToSelf = true);
    void Rotate(const Vector3& axis, float degrees, bool relativeToSelf = true);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::Up());
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::Up()) {
        LookAt(target.position(), worldUp);
    }

    Transform* parent() const { return parent_; }
    // Keeps the world placement by default, like the usual engine's SetParent.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;

    // The children in order. Children removed during the walk are skipped, children added are visited.
    class ChildRange {
    public:
        explicit ChildRange(const SiblingList& list) : list_(&list), walk_(list) {}
        struct Iterator {
            SiblingList::Walk::Iterator at;
            Transform* operator*() const { return (*at)->transform(); }
            Iterator& operator++() {
                ++at;
                return *this;
            }
            bool operator==(const Iterator& o) const { return at == o.at; }
        };
        Iterator begin() const { return {walk_.begin()}; }
        Iterator end() const { return {walk_.end()}; }
        size_t size() const { return list_->size(); }
        bool empty() const { return list_->empty(); }
        Transform* operator[](size_t index) const {
            GameObject* go = list_->At(index);
            return go ? go->transform() : nullptr;
        }
        operator std::vector<Transform*>() const {  // NOLINT(google-explicit-constructor): a copy, as before
            std::vector<Transform*> out;
            out.reserve(size());
            for (Transform* t : *this) out.push_back(t);
            return out;
        }

    private:
        const SiblingList* list_;
        SiblingList::Walk walk_;
    };

    size_t childCount() const { return gameObject()->children_.size(); }
    Transform* GetChild(size_t index) const {
        GameObject* go = gameObject()->children_.At(index);
        return go ? go->transform() : nullptr;
    }
    ChildRange children() const { return ChildRange(gameObject()->children_); }
    size_t GetSiblingIndex() const;
    void SetSiblingIndex(size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& other) const;

    // Child by name or slash-separated path, inactive children included.
    Transform* Find(std::string_view path) const;

private:
    friend class GameObject;
    friend class World;
    friend struct detail::ObjectBuilder;
    void DetachFromParent();

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
};

}  // namespace engine
