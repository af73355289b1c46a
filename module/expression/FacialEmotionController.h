#pragma once
// Sets single face textures for moods (love, pain, anger, dizziness, sleep, shock, happiness, idle).
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Material;
class Texture2D;
}  // namespace engine

class FacialEmotionController : public engine::Component {
    ENGINE_COMPONENT(FacialEmotionController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FacialEmotionController>& t);

    engine::Ref<engine::Material> BEXO_Emotion;
    std::vector<engine::Ref<engine::Texture2D>> LoveFace;
    engine::Ref<engine::Texture2D> PainFace;
    engine::Ref<engine::Texture2D> AngryFace;
    engine::Ref<engine::Texture2D> IdleFace;
    engine::Ref<engine::Texture2D> DizzyFace;
    engine::Ref<engine::Texture2D> SleepFace;
    engine::Ref<engine::Texture2D> ShockedFace;
    engine::Ref<engine::Texture2D> HappyFace;

    void Start() override;

    void ChangeToIdleEmotion();
    void ChangeToHappyFace();
    // One of the love faces, picked at random.
    void ChangeToLoveEmotion();
    void ChangeToPainEmotion();
    void ChangeToAngryEmotion();
    void ChangeToDizzyEmotion();
    void ChangeToSleepFace();
    void ChangeToShockedFace();

private:
    void Show(const engine::Ref<engine::Texture2D>& face);
};
