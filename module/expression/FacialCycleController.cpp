/*
 * Shows one texture of a list on the face material and moves to the next on each call. Start shows
 * the first entry, and CurrentFace carries the position between calls.
 */
#include "module/expression/FacialCycleController.h"

#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

ENGINE_REGISTER_COMPONENT(FacialCycleController)

void FacialCycleController::Describe(engine::TypeBuilder<FacialCycleController>& t) {
    t.Field("BEXO_Emotion", &FacialCycleController::BEXO_Emotion)
        .Field("Faces", &FacialCycleController::Faces)
        .Field("FacesTexture", &FacialCycleController::FacesTexture)
        .Method("CycleThroughEmotion", &FacialCycleController::CycleThroughEmotion);
}

void FacialCycleController::Start() {
    CurrentFace = 0;
    ShowCurrentFace();
}

void FacialCycleController::CycleThroughEmotion() {
    ++CurrentFace;
    // With three textures the index runs 0, 1, 2, 0. The check below zero matters because
    // CurrentFace is public; an empty list also ends at 0, which ShowCurrentFace then rejects.
    if (CurrentFace < 0 || CurrentFace >= static_cast<int>(FacesTexture.size())) CurrentFace = 0;
    ShowCurrentFace();
}

void FacialCycleController::ShowCurrentFace() {
    // The list may be empty in the scene data: then there is nothing to show.
    if (!BEXO_Emotion || CurrentFace >= static_cast<int>(FacesTexture.size())) return;
    BEXO_Emotion->SetTexture("_EmissionMap", FacesTexture[static_cast<size_t>(CurrentFace)].get());
}
