#pragma once
// Makes the virtual camera on its object follow and look at the object's parent.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {
class VirtualCamera;
}

class Camera_Attachment : public engine::Component {
    ENGINE_COMPONENT(Camera_Attachment, engine::Component)

public:
    static void Describe(engine::TypeBuilder<Camera_Attachment>& t);

    engine::Ref<engine::VirtualCamera> virtualCamera;
    engine::Ref<engine::Transform> target;

    void Awake() override;
    void AssigningCameraTarget();
};
