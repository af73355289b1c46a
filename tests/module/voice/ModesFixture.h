#pragma once
// A small main scene with the companion hierarchy the modes walk: the scene's controllers ("GameManager"
// with the host entry, "FittingRoomController", "MainController", "ControllerTower", "island3"), a ground
// box, a UI event system, and the companion "BEXO_v4(Clone)" with its capsule (tag "Player"), holder and
// body animation, shadow follower, lobby / main / free-look cameras, zoomed light and background. Scenes are
// built from named root objects so a case can leave one out. Host events are captured (Android bridge).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/data/Settings.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"

namespace engine {
class AnimatorController;
class Material;
}  // namespace engine

namespace modes_test {

constexpr double kFrame = 1.0 / 60.0;

// Materials, textures and the body's animation state machine, served to scene data by key.
class ModesAssets : public engine::AssetSource {
public:
    ModesAssets();
    ~ModesAssets() override;
    engine::Object* FindAsset(std::string_view assetType, std::string_view key) const override;
    engine::Material* MaterialNamed(const std::string& key) const;

private:
    std::map<std::pair<std::string, std::string>, std::unique_ptr<engine::Object>> assets_;
};

// Root objects of a scene by name, in order.
using SceneObjects = std::vector<std::pair<std::string, std::string>>;

// The main scene's roots, the companion included.
SceneObjects MainSceneObjects();
// The fitting room's roots: "GameManager", "FittingRoomController", "MainController" and the companion.
SceneObjects FittingRoomObjects();
SceneObjects Without(SceneObjects objects, const std::string& name);

// The layers the chat mode edits, named in free user slots unless some content named them already.
void NameChatLayers();
// Instantiates the objects into the scene (it stays as active or inactive as it is); false on a parse error.
bool BuildScene(engine::World& world, engine::Scene* scene, const SceneObjects& objects,
                const ModesAssets& assets);

class ModesFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the objects into a new scene of that name, made active, and runs the frames that wire the
    // companion (its start, the one-frame wait, the chat controller's own one-frame wait).
    engine::Scene* LoadScene(const std::string& sceneName, const SceneObjects& objects);
    void LoadMainScene() { LoadScene("MainScene", MainSceneObjects()); }

    // Any object of any loaded scene by path ("BEXO_v4(Clone)/BEXO_Holder"), inactive ones included.
    engine::GameObject* Object(const std::string& path);
    template <class T>
    T* Get(const std::string& path) {
        engine::GameObject* go = Object(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    bool Active(const std::string& path) { return Object(path) && Object(path)->activeSelf(); }

    void Step(int frames = 1) { world.StepFrames(frames, kFrame); }
    void StepSeconds(double seconds) { world.StepSeconds(seconds, kFrame); }
    // A navigation message from the host app, delivered in the next frame.
    void Navigate(const std::string& target);
    // Plays the script frame by frame until it has run out, plus `settle` frames.
    void Play(engine::ScriptedInput& script, int settle = 2);

    // The screen point in front of the lobby camera that the companion's capsule fills.
    static engine::Vector2 CompanionOnScreen();

    engine::ScopedLogCapture log;
    engine::Settings savedSettings = engine::Settings::Current();
    ModesAssets assets;
    engine::World world;
    std::vector<std::string> hostEvents;
};

}  // namespace modes_test
