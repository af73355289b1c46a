#pragma once
// A view into the world: perspective (vertical field of view in degrees) or orthographic (half height
// in world units), looking along its object's forward (+Z), sized to the whole screen (engine/platform/
// Screen). Screen points are in pixels from the bottom-left corner; their z is the distance in world
// units in front of the camera. The object's scale does not affect the view.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// What a camera clears before it draws: the sky, its background colour, depth only, or nothing.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
    ENGINE_COMPONENT(Camera, Component)

public:
    static void Describe(TypeBuilder<Camera>& t);

    // The first active and enabled camera whose object is tagged "MainCamera", in the current world.
    static Camera* main();

    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;
    float depth = 0;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;

    // One bit per layer; every layer by default.
    std::uint32_t cullingMask() const { return static_cast<std::uint32_t>(cullingMask_); }
    void setCullingMask(std::uint32_t mask) { cullingMask_ = static_cast<int>(mask); }

    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    // From the near plane through the screen point (x, y; z is ignored).
    Ray ScreenPointToRay(const Vector3& screenPoint) const;

private:
    // Camera space: x right, y up, z forward.
    Vector3 ScreenToCamera(const Vector3& screenPoint) const;

    int cullingMask_ = -1;  // the scene data's int form of the mask
};

}  // namespace engine
