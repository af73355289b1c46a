#pragma once
// A world with one scene built from scene-data JSON, stepped at 60 frames per second, and helpers to
// play scripted input into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"

namespace interaction_test {

constexpr double kFrame = 1.0 / 60.0;

class InteractionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scene = world.sceneManager().CreateScene("MainScene");
        world.sceneManager().SetActiveScene(scene);
    }

    // Builds the scene's objects; every field is set before any Awake runs.
    void Load(const std::string& json) {
        std::string error;
        auto doc = engine::SceneDocument::Parse(json, "fixture.json", error);
        ASSERT_TRUE(doc) << error;
        doc->Instantiate(world, scene);
    }

    engine::GameObject* Object(const std::string& path) {
        for (engine::GameObject* root : scene->GetRootGameObjects()) {
            if (root->name() == path) return root;
            const auto slash = path.find('/');
            if (slash != std::string::npos && root->name() == path.substr(0, slash)) {
                engine::Transform* t = root->transform()->Find(path.substr(slash + 1));
                return t ? t->gameObject() : nullptr;
            }
        }
        return nullptr;
    }
    template <class T>
    T* Get(const std::string& path) {
        engine::GameObject* go = Object(path);
        return go ? go->GetComponent<T>() : nullptr;
    }

    void Step(int frames = 1) { world.StepFrames(frames, kFrame); }

    // Plays the script one frame at a time until it has run out (plus one frame for its last events).
    void Play(engine::ScriptedInput& script, int maxFrames = 1200) {
        for (int i = 0; i < maxFrames && !script.Idle(); ++i) StepWith(script);
        StepWith(script);
    }
    void StepWith(engine::ScriptedInput& script) {
        script.Advance(world.Service<engine::Input>(), static_cast<float>(kFrame));
        world.Step(kFrame);
    }

    engine::Input& input() { return world.Service<engine::Input>(); }

    engine::World world;
    engine::Scene* scene = nullptr;
};

}  // namespace interaction_test
