/*
 * Sets three light intensities from a fixed table keyed by costume name. Start looks up the
 * scene's main light by its object name; ChangeCondition_Main and ChangeCondition_Island then find
 * the costume's row and write its lobby or island values to the lights. The costume comes from the
 * argument, and the shared CostumeName is not read here.
 */
#include "module/interaction/BEXO_LightController.h"

#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"

ENGINE_REGISTER_COMPONENT(BEXO_LightController)

namespace {

struct Intensities {
    // The table's braces fill these by position, so reordering the members would change the
    // meaning of every row.
    float main, front, back;
};

struct CostumeLighting {
    std::string_view costume;
    Intensities lobby;
    Intensities island;
};

// Each row gives the lobby values first, then the island's. For "archer", going from lobby to
// island raises main from 1 to 1.4, lowers front from 0.18 to 0.12 and raises back from 0 to 0.6.
constexpr CostumeLighting kLighting[] = {
    {"default", {0.6f, 0.02f, 0}, {1.4f, 0.02f, 0}}, {"cat", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},
    {"tomato", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},  {"brocoli", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},
    {"cowboy", {1, 0.18f, 0}, {1.4f, 0.18f, 0}},     {"knight", {1, 0.18f, 0}, {1.4f, 0.18f, 0}},
    {"archer", {1, 0.18f, 0}, {1.4f, 0.12f, 0.6f}},  {"viking", {1, 0.18f, 0}, {1.4f, 0.12f, 0.6f}},
    {"ninja", {1, 0.18f, 0}, {1.4f, 0.18f, 0.6f}},   {"wizard", {1, 0.18f, 0}, {1.4f, 0.18f, 0.6f}},
};

const CostumeLighting* Find(std::string_view costume) {
    for (const CostumeLighting& row : kLighting) {
        if (row.costume == costume) return &row;
    }
    return nullptr;
}

// A light that is not assigned is skipped, so the others still get their values.
void Set(const engine::Ref<engine::Light>& light, float intensity) {
    if (light) light->intensity = intensity;
}

void ApplyTo(const BEXO_LightController& c, const Intensities& values) {
    Set(c.MainLight, values.main);
    Set(c.FrontLight, values.front);
    Set(c.BackLight, values.back);
}

}  // namespace

void BEXO_LightController::Describe(engine::TypeBuilder<BEXO_LightController>& t) {
    t.Field("FrontLight", &BEXO_LightController::FrontLight)
        .Field("BackLight", &BEXO_LightController::BackLight)
        .Method("ChangeCondition_Main", &BEXO_LightController::ChangeCondition_Main)
        .Method("ChangeCondition_Island", &BEXO_LightController::ChangeCondition_Island);
}

void BEXO_LightController::Start() {
    engine::GameObject* sun = world().Find("Directional Light");
    MainLight = sun ? sun->GetComponent<engine::Light>() : nullptr;
}

void BEXO_LightController::ChangeCondition_Main(std::string costume) {
    if (const CostumeLighting* row = Find(costume)) ApplyTo(*this, row->lobby);
}

void BEXO_LightController::ChangeCondition_Island(std::string costume) {
    if (const CostumeLighting* row = Find(costume)) ApplyTo(*this, row->island);
}
