/*
 * Registers the light component and binds each of its six fields to the text name it is described
 * under.
 */
#include "engine/render/Light.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Light)

void Light::Describe(TypeBuilder<Light>& t) {
    t.Field("type", &Light::type)
        .Field("intensity", &Light::intensity)
        .Field("color", &Light::color)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("shadows", &Light::shadows);
}

}  // namespace engine
