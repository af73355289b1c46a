#pragma once
// Feeds the free-look rig on its object from drags: the right mouse button with the mouse axes, or the
// first finger's movement, unless the pointer is over the user interface. The rig's own axis names are
// cleared so that nothing else moves it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class FreeLookCamera;
}

class FreeLookInput : public engine::Component {
    ENGINE_COMPONENT(FreeLookInput, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FreeLookInput>& t);

    static constexpr const char* kHeadPath =
        "BEXO_Holder/Walk.001/mixamorig:Hips/mixamorig:Spine/mixamorig:Spine1/mixamorig:Spine2/"
        "mixamorig:Neck/mixamorig:Head";

    engine::Ref<engine::FreeLookCamera> freeLookCamera;
    std::string XAxisName = "Mouse X";
    std::string YAxisName = "Mouse Y";
    float rotationSpeedMultiplier = 1;
    float baseRotationSpeedX = 300;
    float baseRotationSpeedY = 2;

    void Awake() override;
    void Start() override;
    void Update() override;
    // A disabled input must not leave the rig turning on its last drag.
    void OnDisable() override;

    // Moves this object to PreviousPos (world) in 1.5 s.
    void MoveToPosition(const engine::Vector3& PreviousPos);

private:
    static bool OverUserInterface(const engine::Vector2& screenPosition);
    void Feed(float x, float y);
};
