#pragma once
// Scenery the fader may fade: its renderers' own material instances, and the alpha they start with.
// Two of them are the same when they were created at exactly the same position.
#include <cstddef>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Material;
class Renderer;
}  // namespace engine

class FadingObject : public engine::Component {
    ENGINE_COMPONENT(FadingObject, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FadingObject>& t);

    std::vector<engine::Ref<engine::Renderer>> Renderers;
    engine::Vector3 Position;
    std::vector<engine::Ref<engine::Material>> Materials;
    float InitialAlpha = 1;

    void Awake() override;

    bool Equals(const FadingObject& other) const { return SamePosition(Position, other.Position); }
    std::size_t GetHashCode() const { return PositionHash{}(Position); }

    static bool SamePosition(const engine::Vector3& a, const engine::Vector3& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    struct PositionHash {
        std::size_t operator()(const engine::Vector3& p) const;
    };
    struct PositionEqual {
        bool operator()(const engine::Vector3& a, const engine::Vector3& b) const {
            return SamePosition(a, b);
        }
    };
};
