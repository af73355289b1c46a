/*
 * Puts a still face texture on a material, one registered method per mood. Each method picks its
 * texture and passes it to Show, which writes the emission map; love draws from a list instead of
 * using a fixed texture. Nothing is timed or remembered, so a face stays until the next call
 * replaces it, and going back to idle is up to the caller.
 */
#include "module/expression/FacialEmotionController.h"

#include "engine/core/Random.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

ENGINE_REGISTER_COMPONENT(FacialEmotionController)

void FacialEmotionController::Describe(engine::TypeBuilder<FacialEmotionController>& t) {
    t.Field("BEXO_Emotion", &FacialEmotionController::BEXO_Emotion)
        .Field("LoveFace", &FacialEmotionController::LoveFace)
        .Field("PainFace", &FacialEmotionController::PainFace)
        .Field("AngryFace", &FacialEmotionController::AngryFace)
        .Field("IdleFace", &FacialEmotionController::IdleFace)
        .Field("DizzyFace", &FacialEmotionController::DizzyFace)
        .Field("SleepFace", &FacialEmotionController::SleepFace)
        .Field("ShockedFace", &FacialEmotionController::ShockedFace)
        .Field("HappyFace", &FacialEmotionController::HappyFace)
        .Method("ChangeToIdleEmotion", &FacialEmotionController::ChangeToIdleEmotion)
        .Method("ChangeToHappyFace", &FacialEmotionController::ChangeToHappyFace)
        .Method("ChangeToLoveEmotion", &FacialEmotionController::ChangeToLoveEmotion)
        .Method("ChangeToPainEmotion", &FacialEmotionController::ChangeToPainEmotion)
        .Method("ChangeToAngryEmotion", &FacialEmotionController::ChangeToAngryEmotion)
        .Method("ChangeToDizzyEmotion", &FacialEmotionController::ChangeToDizzyEmotion)
        .Method("ChangeToSleepFace", &FacialEmotionController::ChangeToSleepFace)
        .Method("ChangeToShockedFace", &FacialEmotionController::ChangeToShockedFace);
}

// Replaces whatever emission texture the material held before with the idle face.
void FacialEmotionController::Start() {
    ChangeToIdleEmotion();
}

void FacialEmotionController::ChangeToIdleEmotion() {
    Show(IdleFace);
}
void FacialEmotionController::ChangeToHappyFace() {
    Show(HappyFace);
}
void FacialEmotionController::ChangeToPainEmotion() {
    Show(PainFace);
}
void FacialEmotionController::ChangeToAngryEmotion() {
    Show(AngryFace);
}
void FacialEmotionController::ChangeToDizzyEmotion() {
    Show(DizzyFace);
}
void FacialEmotionController::ChangeToSleepFace() {
    Show(SleepFace);
}
void FacialEmotionController::ChangeToShockedFace() {
    Show(ShockedFace);
}

// With no love faces assigned the current face stays as it is.
void FacialEmotionController::ChangeToLoveEmotion() {
    if (LoveFace.empty()) return;
    // The upper bound is the last valid index: four faces give a range of 0 to 3. An empty list
    // would make it -1, which is why the check above has to come first.
    Show(LoveFace[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(LoveFace.size()) - 1))]);
}

// Changes the emission map alone; the emission colour and keyword remain as the material has them.
// Without a material every mood change does nothing.
void FacialEmotionController::Show(const engine::Ref<engine::Texture2D>& face) {
    if (BEXO_Emotion) BEXO_Emotion->SetTexture("_EmissionMap", face.get());
}
