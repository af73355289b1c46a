/*
 * Registers the component and describes `convex`; its shape comes from BoxCollider.
 */
#include "engine/physics/MeshCollider.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(MeshCollider)

void MeshCollider::Describe(TypeBuilder<MeshCollider>& t) {
    t.Field("convex", &MeshCollider::convex);
}

}  // namespace engine
