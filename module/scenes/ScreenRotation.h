#pragma once
// Lets a scene follow the device's orientation (when allowed) and swaps a portrait and a landscape
// interface as it turns.
#include <optional>

#include "engine/core/Component.h"
#include "engine/platform/Screen.h"

class ScreenRotation : public engine::Component {
    ENGINE_COMPONENT(ScreenRotation, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ScreenRotation>& t);

    bool _allowScreenRotation = false;
    std::optional<engine::ScreenOrientation> lastOrientation;
    engine::Ref<engine::GameObject> PortraitUI;
    engine::Ref<engine::GameObject> LandscapeUI;

    void Start() override;
    void Update() override;

    bool IsLandscape() const;
    void OnLandscapeMode();
    void OnPortraitMode();
};
