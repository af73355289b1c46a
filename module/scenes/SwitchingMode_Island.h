#pragma once
// The island's half of the lobby / island switch, on "island3": going to the island fades the island's
// surfaces in and then shows its props; going back to the lobby hides the props and then fades the surfaces
// out. It registers itself with the chat controller when it starts, and with the companion on request.
#include <vector>

#include "engine/core/Component.h"

class ChatModeController;
class RegisterToController;

class SwitchingMode_Island : public engine::Component {
    ENGINE_COMPONENT(SwitchingMode_Island, engine::Component)

public:
    static void Describe(engine::TypeBuilder<SwitchingMode_Island>& t);

    static constexpr float kFadeSeconds = 0.5f;
    static constexpr engine::Vector3 kIslandPosition{0, -0.38f, 0};

    // Editor-set: objects whose surfaces fade, and objects shown only on the island.
    std::vector<engine::Ref<engine::GameObject>> Materialss;
    std::vector<engine::Ref<engine::GameObject>> IslandProps;
    engine::Ref<ChatModeController> CMC;
    engine::Ref<RegisterToController> RTC;

    void Start() override;

    void ChangingToWander_Island();
    void SwitchToModel_Island();
    void callRegister();

    // Tweens the opacity of every material of the object's renderer (the renderer's own copies) to alpha.
    static void FadeSurfaces(engine::GameObject& object, float alpha, float seconds);
};
