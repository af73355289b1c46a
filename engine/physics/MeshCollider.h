#pragma once
// Stands in for a mesh collider with the mesh's box: `center` and `size` are the mesh's local bounds as
// the scene data gives them. Good for ground, walls and props; concave detail is not modelled, so it is a
// box collider in every other respect.
#include "engine/physics/BoxCollider.h"

namespace engine {

class MeshCollider : public BoxCollider {
    ENGINE_COMPONENT(MeshCollider, BoxCollider)

public:
    static void Describe(TypeBuilder<MeshCollider>& t);

    bool convex = false;  // kept for the scene data; the box is convex either way
};

}  // namespace engine
