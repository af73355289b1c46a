/*
 * Moves the island between its shown and hidden states by tweening material alpha and toggling
 * props. Start links this component and the chat controller to each other and places the island;
 * callRegister makes the same two-way link with the RegisterToController found at that moment.
 * Both switch methods go through FadeSurfaces and skip unset list entries.
 */
#include "module/scenes/SwitchingMode_Island.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tweens.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/RegisterToController.h"

ENGINE_REGISTER_COMPONENT(SwitchingMode_Island)

void SwitchingMode_Island::Describe(engine::TypeBuilder<SwitchingMode_Island>& t) {
    t.Field("Materialss", &SwitchingMode_Island::Materialss)
        .Field("IslandProps", &SwitchingMode_Island::IslandProps)
        .Method("ChangingToWander_Island", &SwitchingMode_Island::ChangingToWander_Island)
        .Method("SwitchToModel_Island", &SwitchingMode_Island::SwitchToModel_Island)
        .Method("callRegister", &SwitchingMode_Island::callRegister);
}

void SwitchingMode_Island::Start() {
    engine::GameObject* tower = world().Find("ControllerTower");
    // Either a missing tower or a tower without the component leaves CMC null; that is logged, and
    // the island is still positioned.
    CMC = tower ? tower->GetComponent<ChatModeController>() : nullptr;
    if (CMC) {
        CMC->SM_I = this;
    } else {
        engine::Log::Error("CMC not found!");
    }
    transform()->setPosition(kIslandPosition);
}

void SwitchingMode_Island::ChangingToWander_Island() {
    for (const auto& surface : Materialss) {
        if (surface) FadeSurfaces(*surface, 1.0f, kFadeSeconds);
    }
    // FadeSurfaces starts tweens and returns, so the props appear as the half-second fade begins,
    // not when it ends.
    for (const auto& prop : IslandProps) {
        if (prop) prop->SetActive(true);
    }
}

void SwitchingMode_Island::SwitchToModel_Island() {
    for (const auto& prop : IslandProps) {
        if (prop) prop->SetActive(false);
    }
    for (const auto& surface : Materialss) {
        if (surface) FadeSurfaces(*surface, 0.0f, kFadeSeconds);
    }
}

void SwitchingMode_Island::callRegister() {
    // Looked up on each call, so a later call replaces the earlier link, or clears RTC if none is
    // found.
    RTC = world().FindObjectOfType<RegisterToController>();
    if (RTC) RTC->SM_I = this;
}

void SwitchingMode_Island::FadeSurfaces(engine::GameObject& object, float alpha, float seconds) {
    engine::Renderer* renderer = object.GetComponent<engine::Renderer>();
    if (!renderer) return;
    for (engine::Material* material : renderer->materials()) {
        if (!material) continue;
        // The renderer owns its copies, so a tween tied to it cannot outlive the material.
        engine::tween::Alpha(
            *renderer, [material] { return material->color().a; },
            [material](float a) {
                // Reads the colour afresh at each step and replaces only alpha, so a change of
                // red, green or blue during the fade is kept.
                engine::Color c = material->color();
                c.a = a;
                material->setColor(c);
            },
            alpha, seconds);
    }
}
