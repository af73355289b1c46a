#pragma once
// A virtual camera with a body stage (where it stands) and an aim stage (where it looks). Each stage is
// either "do nothing", which keeps what the camera's own object says, or the transposer / composer. A
// stage whose target (Follow for the body, LookAt for the aim) is missing does nothing either.
#include <type_traits>

#include "engine/rig/Composer.h"
#include "engine/rig/Transposer.h"
#include "engine/rig/VirtualCameraBase.h"

namespace engine {

enum class BodyStage { DoNothing, Transposer };
enum class AimStage { DoNothing, Composer };

class VirtualCamera : public VirtualCameraBase {
    ENGINE_COMPONENT(VirtualCamera, VirtualCameraBase)

public:
    static void Describe(RigTypeBuilder<VirtualCamera>& t);

    BodyStage bodyStage = BodyStage::DoNothing;
    AimStage aimStage = AimStage::DoNothing;

    // The stage of that type when the camera uses it, else null. T is Transposer or Composer.
    template <class T>
    T* GetStage() {
        if constexpr (std::is_same_v<T, Transposer>) {
            return bodyStage == BodyStage::Transposer ? &transposer_ : nullptr;
        } else {
            static_assert(std::is_same_v<T, Composer>,
                          "a virtual camera's stages are Transposer and Composer");
            return aimStage == AimStage::Composer ? &composer_ : nullptr;
        }
    }
    // Selects the stage of that type (keeping its settings if it was used before) and returns it.
    template <class T>
    T* AddStage() {
        if constexpr (std::is_same_v<T, Transposer>) {
            bodyStage = BodyStage::Transposer;
        } else {
            static_assert(std::is_same_v<T, Composer>,
                          "a virtual camera's stages are Transposer and Composer");
            aimStage = AimStage::Composer;
        }
        return GetStage<T>();
    }

protected:
    CameraState ComputeState(float deltaTime, float aspect, const CameraState* previous) override;

private:
    Transposer transposer_;
    Composer composer_;
};

}  // namespace engine
