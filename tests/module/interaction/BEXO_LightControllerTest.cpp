/*
 * Checks the light intensities that a controller sets for each costume name, once for the lobby
 * and once for the island. The fixture builds three lights and the controller in a bare world,
 * steps one frame, then brings the lights to a neutral level. Tests call the controller with a
 * costume name and compare all three lights.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"
#include "module/interaction/BEXO_LightController.h"

namespace {

struct Lights {
    float main, front, back;
};

class BEXO_LightControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sun = world.CreateGameObject("Directional Light")->AddComponent<engine::Light>();
        engine::GameObject* companion = world.CreateGameObject("BEXO_v4(Clone)");
        front = world.CreateGameObject("FrontLight")->AddComponent<engine::Light>();
        back = world.CreateGameObject("BackLight")->AddComponent<engine::Light>();
        controller = companion->AddComponent<BEXO_LightController>();
        controller->FrontLight = front;
        controller->BackLight = back;
        world.Step(1.0 / 60);  // Start finds the main light
        // 0.25 occurs nowhere in the table of expected values, so a light that still reads 0.25
        // was not written.
        Set({0.25f, 0.25f, 0.25f});
    }
    // The costume name is static and outlives the controller, so a value left in it would carry
    // over into the next test of the same process.
    void TearDown() override { BEXO_LightController::CostumeName = "default"; }

    void Set(Lights l) {
        sun->intensity = l.main;
        front->intensity = l.front;
        back->intensity = l.back;
    }
    void ExpectLights(Lights l) {
        EXPECT_FLOAT_EQ(sun->intensity, l.main);
        EXPECT_FLOAT_EQ(front->intensity, l.front);
        EXPECT_FLOAT_EQ(back->intensity, l.back);
    }

    engine::World world;
    engine::Light* sun = nullptr;
    engine::Light* front = nullptr;
    engine::Light* back = nullptr;
    BEXO_LightController* controller = nullptr;
};

TEST_F(BEXO_LightControllerTest, EachCostumeSetsItsLobbyAndIslandIntensities) {
    struct Row {
        const char* costume;
        Lights lobby, island;
    };
    const Row rows[] = {
        {"default", {0.6f, 0.02f, 0}, {1.4f, 0.02f, 0}}, {"cat", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},
        {"tomato", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},  {"brocoli", {1, 0.05f, 0}, {1.4f, 0.05f, 0.6f}},
        {"cowboy", {1, 0.18f, 0}, {1.4f, 0.18f, 0}},     {"knight", {1, 0.18f, 0}, {1.4f, 0.18f, 0}},
        {"archer", {1, 0.18f, 0}, {1.4f, 0.12f, 0.6f}},  {"viking", {1, 0.18f, 0}, {1.4f, 0.12f, 0.6f}},
        {"ninja", {1, 0.18f, 0}, {1.4f, 0.18f, 0.6f}},   {"wizard", {1, 0.18f, 0}, {1.4f, 0.18f, 0.6f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.costume);
        Set({0.25f, 0.25f, 0.25f});
        controller->ChangeCondition_Main(row.costume);
        ExpectLights(row.lobby);
        // Without this second reset, a value that both columns share, such as the front light's
        // 0.05 for cat, would pass even if the island call wrote nothing.
        Set({0.25f, 0.25f, 0.25f});
        controller->ChangeCondition_Island(row.costume);
        ExpectLights(row.island);
    }
}

TEST_F(BEXO_LightControllerTest, NamesOutsideTheTableChangeNothing) {
    // Names must match exactly: a capital letter, an empty string, an unknown name and a trailing
    // space all miss.
    for (const char* name : {"Wizard", "", "pirate", "wizard "}) {
        controller->ChangeCondition_Main(name);
        controller->ChangeCondition_Island(name);
        ExpectLights({0.25f, 0.25f, 0.25f});
    }
}

TEST_F(BEXO_LightControllerTest, CallsByNameReachItAndMissingLightsAreSkipped) {
    EXPECT_EQ(controller->MainLight.get(), sun);
    controller->BackLight = nullptr;
    controller->gameObject()->SendMessage("ChangeCondition_Island", std::string("wizard"));
    // The back light keeps its 0.25 instead of wizard's 0.6 because its reference is null, while
    // the other two still change.
    ExpectLights({1.4f, 0.18f, 0.25f});
}

}  // namespace
