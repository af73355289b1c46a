#pragma once
// A world with a brain on a camera object, and helpers to put virtual cameras and targets in it. The
// screen is 1000 × 2000 pixels; the brain cuts unless a test sets a blend.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/rig/CameraBrain.h"
#include "engine/rig/FreeLookCamera.h"
#include "engine/rig/VirtualCamera.h"

namespace engine {

struct Rig {
    Rig() {
        Screen::SetSize(1000, 2000);
        GameObject* go = world.CreateGameObject("Main Camera");
        go->setTag("MainCamera");
        camera = go->AddComponent<Camera>();
        brain = go->AddComponent<CameraBrain>();
        brain->m_DefaultBlend = {BlendDefinition::Style::Cut, 0};
    }

    Transform* MakeTarget(const char* name, const Vector3& position, const Vector3& euler = {}) {
        Transform* t = world.CreateGameObject(name)->transform();
        t->setPosition(position);
        t->setEulerAngles(euler);
        return t;
    }

    // Without stages the camera shows its own object's placement.
    template <class T = VirtualCamera>
    T* MakeCamera(const char* name, const Vector3& position, int priority = 10, const Vector3& euler = {}) {
        auto* vcam = MakeTarget(name, position, euler)->gameObject()->AddComponent<T>();
        vcam->Priority = priority;
        return vcam;
    }

    Transform* shown() const { return camera->transform(); }

    World world;
    Camera* camera = nullptr;
    CameraBrain* brain = nullptr;
};

}  // namespace engine
