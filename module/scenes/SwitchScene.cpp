/*
 * Turns button calls into scene loads and shadow changes. The shadow distance lives in two places,
 * the quality settings and the render pipeline, and both are written on each change. Leaving for
 * the non-AR or front-camera scene shuts the AR session down before the load is requested.
 */
#include "module/scenes/SwitchScene.h"

#include "engine/ar/ArTrackingSession.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/TextFormat.h"
#include "engine/core/World.h"
#include "engine/platform/QualitySettings.h"
#include "engine/ui/Text.h"

ENGINE_REGISTER_COMPONENT(SwitchScene)

void SwitchScene::Describe(engine::TypeBuilder<SwitchScene>& t) {
    t.Field("arSession", &SwitchScene::arSession)
        .Field("textbox", &SwitchScene::textbox)
        .Method("SwitchToARScene", &SwitchScene::SwitchToARScene)
        .Method("SwitchToNonARScene", &SwitchScene::SwitchToNonARScene)
        .Method("SwitchToCamera", &SwitchScene::SwitchToCamera)
        .Method("StopARSession", &SwitchScene::StopARSession)
        .Method("UpShadowDistance", &SwitchScene::UpShadowDistance)
        .Method("DownShadowDistance", &SwitchScene::DownShadowDistance);
}

void SwitchScene::SetShadowDistance(float distance) {
    engine::QualitySettings::SetShadowDistance(distance);
    engine::QualitySettings::RenderPipeline().shadowDistance = distance;
}

void SwitchScene::SwitchToARScene() {
    SetShadowDistance(kARShadowDistance);
    world().sceneManager().LoadScene(kARScene, engine::LoadSceneMode::Single);
}

void SwitchScene::SwitchToNonARScene() {
    SetShadowDistance(kNonARShadowDistance);
    StopARSession();
    world().sceneManager().LoadScene(kNonARScene, engine::LoadSceneMode::Single);
}

// Leaves the shadow distance as it is, unlike the other two switches.
void SwitchScene::SwitchToCamera() {
    StopARSession();
    world().sceneManager().LoadScene(kFrontCameraScene, engine::LoadSceneMode::Single);
}

void SwitchScene::StopARSession() {
    // Without a session there is nothing to stop, so scenes that leave arSession unset can use the
    // same buttons.
    if (!arSession) return;
    arSession->Reset();
    arSession->setEnabled(false);
    arSession->gameObject()->SetActive(false);
}

void SwitchScene::UpShadowDistance(int range) {
    AddShadowDistance(range);
}

void SwitchScene::DownShadowDistance(int range) {
    // Takes a positive step and negates it: a range of 2 adds -2, so 7 becomes 5.
    AddShadowDistance(-range);
}

// Each of the two distances steps from its own current value, so a difference between them
// remains; the text shows the pipeline's.
void SwitchScene::AddShadowDistance(int delta) {
    engine::QualitySettings::SetShadowDistance(engine::QualitySettings::ShadowDistance() + float(delta));
    auto& pipeline = engine::QualitySettings::RenderPipeline();
    pipeline.shadowDistance += float(delta);
    if (textbox) textbox->text = engine::FormatFloat(pipeline.shadowDistance);
}
