#pragma once
// Buttons of the camera scenes: open the AR, non-AR or front-camera scene (replacing every loaded scene)
// with the shadow distance each wants, stop the AR session, and step the shadow distance.
#include <string_view>

#include "engine/core/Component.h"

namespace engine {
class ArTrackingSession;
class Text;
}  // namespace engine

class SwitchScene : public engine::Component {
    ENGINE_COMPONENT(SwitchScene, engine::Component)

public:
    static void Describe(engine::TypeBuilder<SwitchScene>& t);

    static constexpr std::string_view kARScene = "Scenes/ARScene";
    static constexpr std::string_view kNonARScene = "Scenes/NoN_ARScene";
    static constexpr std::string_view kFrontCameraScene = "Scenes/FrontCamera";
    static constexpr float kARShadowDistance = 1;
    static constexpr float kNonARShadowDistance = 7;

    engine::Ref<engine::ArTrackingSession> arSession;
    engine::Ref<engine::Text> textbox;

    void SwitchToARScene();
    void SwitchToNonARScene();
    void SwitchToCamera();
    void StopARSession();
    void UpShadowDistance(int range);
    void DownShadowDistance(int range);

private:
    static void SetShadowDistance(float distance);
    void AddShadowDistance(int delta);
};
