// The island's props and surface fades for the lobby / island switch, and its registrations.
#include "module/scenes/SwitchingMode_Island.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/RegisterToController.h"

namespace {

// Thirty of these frames make the half second that a fade takes.
constexpr double kFrame = 1.0 / 60.0;

class SwitchingModeIslandTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.sceneManager().SetActiveScene(world.sceneManager().CreateScene("MainScene"));
        tower = world.CreateGameObject("ControllerTower");
        chat = tower->AddComponent<ChatModeController>();
        islandObject = world.CreateGameObject("island3");
        island = islandObject->AddComponent<SwitchingMode_Island>();
        // Both surfaces start fully transparent, with alpha 0, so the fade-in has the whole range
        // to cover.
        for (const char* name : {"Sand", "Water"}) {
            engine::GameObject* surface = world.CreateGameObject(name);
            surface->transform()->SetParent(islandObject->transform());
            auto material = std::make_unique<engine::Material>(
                name, engine::Shader::Find(engine::Material::kDefaultShader));
            material->setColor({1, 1, 1, 0});
            surface->AddComponent<engine::MeshRenderer>()->setSharedMaterial(material.get());
            // Moving the pointer into the vector does not move the material itself, so the raw
            // pointer given to the renderer stays valid.
            materials.push_back(std::move(material));
            island->Materialss.emplace_back(surface);
        }
        for (const char* name : {"Palm", "Hut"}) {
            engine::GameObject* prop = world.CreateGameObject(name);
            // Props start hidden, so `PropsShown` can hold only after the island has activated
            // them.
            prop->SetActive(false);
            island->IslandProps.emplace_back(prop);
        }
    }

    // Reads the renderer's own material, the one a fade changes; the shared material from the
    // set-up would still say 0.
    float Alpha(size_t surface) {
        return island->Materialss[surface]->GetComponent<engine::Renderer>()->material()->color().a;
    }
    // Empty entries are passed over, here and in `PropsHidden`. With no live prop in the list both
    // functions return true.
    bool PropsShown() {
        for (const auto& prop : island->IslandProps) {
            if (prop && !prop->activeSelf()) return false;
        }
        return true;
    }
    bool PropsHidden() {
        for (const auto& prop : island->IslandProps) {
            if (prop && prop->activeSelf()) return false;
        }
        return true;
    }

    // Declared before the world, so the capture is already running when the world is built and
    // still there when it goes.
    engine::ScopedLogCapture log;
    engine::World world;
    std::vector<std::unique_ptr<engine::Material>> materials;
    engine::GameObject* tower = nullptr;
    ChatModeController* chat = nullptr;
    engine::GameObject* islandObject = nullptr;
    SwitchingMode_Island* island = nullptr;
};

TEST_F(SwitchingModeIslandTest, AtStartItRegistersWithTheChatControllerAndTakesItsPlace) {
    // The first step runs the island's start, which links island and chat controller in both
    // directions and moves the island.
    world.Step(kFrame);
    EXPECT_EQ(island->CMC.get(), chat);
    EXPECT_EQ(chat->SM_I.get(), island);
    const engine::Vector3 p = islandObject->transform()->position();
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, -0.38f);
    EXPECT_FLOAT_EQ(p.z, 0);
}

TEST_F(SwitchingModeIslandTest, WithoutTheChatControllerItLogsAndStillTakesItsPlace) {
    // Removed before the first step, so the island's start finds no controller. It must log one
    // error and still set the position.
    world.DestroyImmediate(tower);
    world.Step(kFrame);
    EXPECT_TRUE(log->Contains("CMC not found!"));
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_FALSE(island->CMC);
    EXPECT_FLOAT_EQ(islandObject->transform()->position().y, -0.38f);
}

TEST_F(SwitchingModeIslandTest, TheIslandFadesInOverHalfASecondWithItsPropsShownAtOnce) {
    world.Step(kFrame);
    island->ChangingToWander_Island();
    EXPECT_TRUE(PropsShown());
    // Fifteen frames are a quarter of a second, half of the fade. The bounds are wide because the
    // test asks for a value in between, not for a certain curve.
    world.StepFrames(15, kFrame);
    EXPECT_GT(Alpha(0), 0.1f);
    EXPECT_LT(Alpha(0), 0.99f);
    // Frame 30 completes the half second, and the alpha must then be exactly 1, not merely close
    // to it.
    world.StepFrames(15, kFrame);
    EXPECT_FLOAT_EQ(Alpha(0), 1);
    EXPECT_FLOAT_EQ(Alpha(1), 1);

    // The props go at once while the surfaces still fade, so after another quarter second some
    // alpha must be left.
    island->SwitchToModel_Island();
    EXPECT_TRUE(PropsHidden());
    world.StepFrames(15, kFrame);
    EXPECT_GT(Alpha(1), 0.01f);
    world.StepFrames(15, kFrame);
    EXPECT_FLOAT_EQ(Alpha(0), 0);
    EXPECT_FLOAT_EQ(Alpha(1), 0);
    // Each renderer faded its own copy; the shared material is untouched.
    EXPECT_FLOAT_EQ(materials[0]->color().a, 0);
    EXPECT_NE(island->Materialss[0]->GetComponent<engine::Renderer>()->sharedMaterial(), materials[0].get());
}

TEST_F(SwitchingModeIslandTest, CallRegisterHandsItselfToTheCompanion) {
    engine::GameObject* companion = world.CreateGameObject("BEXO_v4(Clone)");
    auto* registration = companion->AddComponent<RegisterToController>();
    // No frame is stepped, so both references have to be set by the time the call returns.
    island->callRegister();
    EXPECT_EQ(island->RTC.get(), registration);
    EXPECT_EQ(registration->SM_I.get(), island);
}

TEST_F(SwitchingModeIslandTest, ObjectsWithoutRendererOrMissingEntriesAreSkipped) {
    // One object without a renderer, one empty surface entry and one empty prop entry; none of
    // them may stop the valid ones from being handled.
    island->Materialss.emplace_back(world.CreateGameObject("Bare"));
    island->Materialss.emplace_back();
    island->IslandProps.emplace_back();
    island->ChangingToWander_Island();
    // No step came before the fade in this test, so the island's start falls into these frames as
    // well. They are one more than the half second needs.
    world.StepFrames(31, kFrame);
    EXPECT_TRUE(PropsShown());
    EXPECT_FLOAT_EQ(Alpha(0), 1);
}

}  // namespace
