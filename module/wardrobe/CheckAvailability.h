#pragma once
// The start-up scene chooser: when it starts it loads the AR scene on a device whose AR framework is
// supported and the non-AR scene otherwise.
#include <functional>
#include <string>

#include "engine/core/Component.h"

class CheckAvailability : public engine::Component {
    ENGINE_COMPONENT(CheckAvailability, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CheckAvailability>& t);

    std::string arSceneName = "Scene/ARScene";
    std::string nonArSceneName = "Scene/NoN_ARScene";

    // What the AR framework reports about this device. The engine has no AR framework yet, so while this
    // is unset every device counts as unsupported.
    static inline std::function<bool()> arSupported;

    void Start() override;
};
