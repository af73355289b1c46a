#pragma once
// Nudges a virtual camera's aim with the phone's rotation: the composer's tracked-object offset follows
// the gyroscope's Euler angles times `tiltAmount`, except in chat mode.
#include "engine/core/Component.h"

namespace engine {
class Composer;
class VirtualCamera;
}  // namespace engine

class GyroCameraRigControl : public engine::Component {
    ENGINE_COMPONENT(GyroCameraRigControl, engine::Component)

public:
    static void Describe(engine::TypeBuilder<GyroCameraRigControl>& t);

    engine::Ref<engine::VirtualCamera> virtualCamera;
    float tiltAmount = 5;
    // The virtual camera's aim stage; it lives inside `virtualCamera`.
    engine::Composer* composer = nullptr;
    bool isChatMode = false;

    void Start() override;
    void Update() override;

    void ChangeMode();
};
