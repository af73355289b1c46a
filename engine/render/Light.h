#pragma once
// A light source. The renderer shades with its colour × intensity: directional lights along the object's
// forward, point and spot lights (drawn as points) fading to nothing at `range`.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

class Light : public Component {
    ENGINE_COMPONENT(Light, Component)

public:
    static void Describe(TypeBuilder<Light>& t);

    LightType type = LightType::Point;
    float intensity = 1;
    Color color = Color::White();
    float range = 10;      // point and spot lights, world units
    float spotAngle = 30;  // degrees
    LightShadows shadows = LightShadows::None;
};

}  // namespace engine
