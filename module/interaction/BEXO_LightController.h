#pragma once
// The companion's costume lighting on "BEXO_v4(Clone)": the costume name selects the intensities of the
// scene's main light and the companion's front and back lights, one set for the lobby and one for the
// island. Names outside the table (compared exactly) leave the lights as they are.
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Light;
}

class BEXO_LightController : public engine::Component {
    ENGINE_COMPONENT(BEXO_LightController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<BEXO_LightController>& t);

    // Found at start: the light of "Directional Light".
    engine::Ref<engine::Light> MainLight;
    // Editor-set.
    engine::Ref<engine::Light> FrontLight;
    engine::Ref<engine::Light> BackLight;
    // The costume the companion wears, shared by every light controller for the whole run. Callers store
    // the name here before calling ChangeCondition_Main / ChangeCondition_Island.
    static inline std::string CostumeName = "default";

    void Start() override;

    void ChangeCondition_Main(std::string costume);
    void ChangeCondition_Island(std::string costume);
};
