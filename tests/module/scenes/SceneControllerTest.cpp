/*
 * Runs `SceneController` in a small world against two JSON scenes served from a temporary content
 * store. The fixture loads the catalogue, puts the controller into a loading scene and leaves the
 * two-scene load to `LoadBoth`, which most switching and lookup tests call first. From there the
 * tests follow a switch: the start event, the pausing of sounds and particles, the controller's
 * own current scene, and one frame later the engine's active scene and the completion event.
 * Memory size, platform and the static `Instance` are shared state that the controller looks at on
 * creation, so tests set them before adding a component.
 */
#include "module/scenes/SceneController.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/render/ParticleSystem.h"
#include "support/ContentStorage.h"

namespace {

using engine::GameObject;

// Nothing plays on awake, so a test decides what is playing when a scene is left. "Twin" occurs at
// two depths for the search order, and the last two roots are the names that the controller's
// cache holds after a load.
const char* kMainScene = R"({"scene": "MainScene", "objects": [
  {"name": "Music", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
  {"name": "Quiet", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
  {"name": "Sparkles", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false}}]},
  {"name": "Props", "children": [{"name": "Twin"}, {"name": "Deep", "children": [{"name": "Twin"}]}]},
  {"name": "FittingRoomController"},
  {"name": "Directional Light"}]})";

// Repeats the root name "FittingRoomController" from the main scene, so that a lookup that ignored
// its scene argument could return the wrong object.
const char* kFittingRoom = R"({"scene": "FittingRoom_Scene", "objects": [
  {"name": "Fanfare", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
  {"name": "FittingRoomController"}]})";

class SceneControllerTest : public ::testing::Test {
protected:
    // Memory size and platform come first, because the controller chooses its loading strategy
    // when it is added. With 8192 MB on an editor platform the two-scene preload stays on. The
    // catalogue has to be loaded before a scene can be requested by name.
    void SetUp() override {
        engine::DeviceInfo::SetSystemMemorySize(8192);
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
        storage.Write(
            {{"scenes/MainScene.json", kMainScene}, {"scenes/FittingRoom_Scene.json", kFittingRoom}},
            {{"MainScene", "scene", "scenes/MainScene.json"},
             {"FittingRoom_Scene", "scene", "scenes/FittingRoom_Scene.json"}});
        auto& content = world.Service<engine::ContentCatalogue>();
        content.SetCacheFolder(storage.cache());
        auto catalog = content.LoadContentCatalogAsync(storage.CatalogUrl());
        StepUntil([&] { return catalog.IsDone(); });
        ASSERT_EQ(catalog.Status(), engine::AsyncOperationStatus::Succeeded) << catalog.OperationException();

        // The controller starts inside the scene that the load later removes. The tests go on
        // using it after that, so its object has to outlive the loading scene.
        loadingScene = world.sceneManager().CreateScene("LoadingScene");
        GameObject* gm = world.CreateGameObject("GameManager", loadingScene);
        controller = gm->AddComponent<SceneController>();
        // 441000 samples at 44100 per second make ten seconds of mono sound, far longer than the
        // few frames a test steps, so a source does not run out by itself.
        clip = engine::AudioClip::Create("loop", 44100 * 10, 1, 44100);
    }

    // Checks the condition before each step, so a condition that already holds costs no frame. The
    // default of 600 frames is ten seconds of game time; the result tells whether the condition
    // held at the end.
    bool StepUntil(const std::function<bool()>& condition, int frames = 600) {
        for (int i = 0; i < frames && !condition(); ++i) world.Step(1.0 / 60);
        return condition();
    }

    // The wait relies on the coroutine setting `isTransitioning` as soon as it is started: the
    // condition is tested before the first step and would otherwise hold at once. A failed
    // assertion here leaves this helper but not the calling test.
    void LoadBoth() {
        controller->StartCoroutine(controller->LoadMultiScenesAsync());
        ASSERT_TRUE(StepUntil([&] { return !controller->isTransitioning; }));
    }

    engine::Scene* Scene(const char* name) { return world.sceneManager().GetSceneByName(name); }
    // Looks at root objects and does not descend into children. The result is null when no root
    // has the name, or when the one found carries no audio source.
    engine::AudioSource* Source(engine::Scene* scene, const char* name) {
        for (GameObject* root : scene->GetRootGameObjects()) {
            if (root->name() == name) return root->GetComponent<engine::AudioSource>();
        }
        return nullptr;
    }

    // Declared before the world, so the content folder is still there while the world is being
    // destroyed.
    testing_support::ContentStorage storage{"scene_controller"};
    engine::World world;
    engine::Scene* loadingScene = nullptr;
    SceneController* controller = nullptr;
    std::unique_ptr<engine::AudioClip> clip;
};

TEST_F(SceneControllerTest, TwoSceneLoadShowsTheMainSceneAndUnloadsTheLoadingScene) {
    engine::ScopedLogCapture log;
    LoadBoth();
    ASSERT_NE(Scene("MainScene"), nullptr);
    ASSERT_NE(Scene("FittingRoom_Scene"), nullptr);
    EXPECT_EQ(Scene("LoadingScene"), nullptr);
    EXPECT_EQ(world.sceneManager().GetActiveScene()->name(), "MainScene");
    // The second scene is loaded but kept out of sight by deactivating its roots, which is what
    // lets a later switch show it without a load.
    for (GameObject* root : Scene("FittingRoom_Scene")->GetRootGameObjects())
        EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(controller->GetCurrentActiveScene(), "MainScene");
    EXPECT_TRUE(controller->IsSceneLoaded("MainScene"));
    EXPECT_TRUE(controller->IsSceneLoaded("FittingRoom_Scene"));
    EXPECT_FALSE(controller->IsSceneLoaded("LoadingScene"));
    std::vector<std::string> own;  // the controller's lines, without the catalogue's download notes
    for (const auto& line : log->Texts()) {
        // `rfind` with position 0 is a prefix test: it can match at the start of the line and
        // nowhere else.
        if (line.rfind("Content ", 0) != 0) own.push_back(line);
    }
    // The whole list is compared, so an extra line, a missing one or a changed order fails.
    EXPECT_EQ(own, (std::vector<std::string>{
                       "🧠 Loading Multi Scenes", "✅ Loaded scenes: MainScene, FittingRoom_Scene",
                       "Active Scene: MainScene", "✅ Finished loading and switching scenes."}));
    EXPECT_EQ(controller->cachedObjects.size(), 2u);  // "FittingRoomController" and "Directional Light"
}

TEST_F(SceneControllerTest, SwitchesPauseAndResumeExactlyWhatWasPlaying) {
    LoadBoth();
    engine::Scene* main = Scene("MainScene");
    engine::Scene* fitting = Scene("FittingRoom_Scene");
    auto* music = Source(main, "Music");
    auto* quiet = Source(main, "Quiet");
    music->clip = clip.get();
    // Quiet gets the same clip as Music but is not started. A resume that played each source
    // having a clip would wrongly start it.
    quiet->clip = clip.get();
    music->loop = true;
    music->Play();
    GameObject* sparklesObject = world.Find("Sparkles");
    auto* sparkles = sparklesObject->GetComponent<engine::ParticleSystem>();
    sparkles->Play();
    std::vector<std::string> completed;
    // The events carry the short names "FittingRoom" and "Main", not the scene names.
    controller->OnSceneTransitionComplete.AddListener([&](std::string s) { completed.push_back(s); });

    // The controller's own scene name, the pauses and the deactivated roots are checked without a
    // step in between, so they have to be done when the call returns. The engine's active scene
    // follows on the next frame, together with the completion event.
    controller->SwitchToCustomizationScene();
    EXPECT_EQ(controller->GetCurrentActiveScene(), "FittingRoom_Scene");
    EXPECT_TRUE(music->isPaused());
    EXPECT_TRUE(sparkles->isPaused());
    EXPECT_FALSE(sparklesObject->activeSelf());
    EXPECT_EQ(world.sceneManager().GetActiveScene(), main);  // one frame later
    world.Step(1.0 / 60);
    EXPECT_EQ(world.sceneManager().GetActiveScene(), fitting);
    EXPECT_EQ(completed, (std::vector<std::string>{"FittingRoom"}));

    // Started after the switch, so the way back has something of its own to pause in the fitting
    // room.
    auto* fanfare = Source(fitting, "Fanfare");
    fanfare->clip = clip.get();
    fanfare->Play();

    // Going back resumes what was paused on leaving, again before the next frame.
    controller->SwitchToMainScene();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(quiet->isPlaying());  // was not playing when the scene was left
    EXPECT_TRUE(sparkles->isPlaying());
    EXPECT_TRUE(fanfare->isPaused());
    world.Step(1.0 / 60);
    EXPECT_EQ(world.sceneManager().GetActiveScene(), main);
    EXPECT_EQ(completed, (std::vector<std::string>{"FittingRoom", "Main"}));
}

TEST_F(SceneControllerTest, RepeatedSwitchesAreRefusedWithTheirMessages) {
    LoadBoth();
    engine::ScopedLogCapture log;
    controller->SwitchToMainScene();
    EXPECT_TRUE(log->Contains("Already in main scene."));
    controller->SwitchToCustomizationScene();
    // No frame has run since the first call, so the engine's active scene is still the main one.
    // The refusal must come from the controller's own record of the current scene.
    controller->SwitchToCustomizationScene();
    EXPECT_EQ(log->Count("Already in customization scene."), 1u);
    // Written by the first, accepted switch; the two flags come from the scene it is about to
    // show.
    EXPECT_TRUE(log->Contains("Switching to: FittingRoom_Scene, isLoaded: True, IsValid: True"));
}

TEST_F(SceneControllerTest, SwitchBeforeTheScenesAreLoadedIsNotReady) {
    engine::ScopedLogCapture log;
    std::vector<std::string> started;
    controller->OnSceneTransitionStart.AddListener([&](std::string s) { started.push_back(s); });
    controller->SwitchToCustomizationScene();
    controller->SwitchToMainScene();
    // Both switches raise their start event, but the customization one alone logs an error.
    // Neither changes the current scene name, which stays empty as nothing was loaded.
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains("Customization scene is not ready."));
    EXPECT_EQ(started, (std::vector<std::string>{"FittingRoom", "Main"}));
    EXPECT_EQ(controller->GetCurrentActiveScene(), "");
}

TEST_F(SceneControllerTest, LowMemoryTurnsTheTwoSceneStrategyOffAndSwitchesOnlyLog) {
    // Set after the fixture made its controller with 8192 MB, so it affects the second controller
    // created below.
    engine::DeviceInfo::SetSystemMemorySize(3072);
    engine::ScopedLogCapture log;
    GameObject* other = world.CreateGameObject("Second");
    // While an instance is registered, a newly added controller destroys its own object, so the
    // static has to be cleared first.
    SceneController::Instance = nullptr;  // a fresh controller decides the strategy at creation
    auto* lowMemory = other->AddComponent<SceneController>();
    EXPECT_FALSE(lowMemory->preloadBothScenes);
    EXPECT_TRUE(log->Contains("System memory (3072MB) below threshold. Disabling preload."));
    // With the preload off, both switches take the on-demand branch, which is recognised here by
    // its log lines.
    lowMemory->SwitchToCustomizationScene();
    lowMemory->SwitchToMainScene();
    EXPECT_TRUE(log->Contains("Loading scene on demand: FittingRoom_Scene"));
    EXPECT_TRUE(log->Contains("Loading scene on demand: MainScene"));
}

TEST_F(SceneControllerTest, MobileWithLittleGraphicsMemoryAlsoTurnsItOff) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    // System memory is still the 8192 MB of the fixture, so that check passes and the combination
    // of a mobile platform with 512 MB of graphics memory decides.
    engine::DeviceInfo::SetGraphicsMemorySize(512);
    engine::ScopedLogCapture log;
    SceneController::Instance = nullptr;
    auto* c = world.CreateGameObject("Third")->AddComponent<SceneController>();
    EXPECT_FALSE(c->preloadBothScenes);
    EXPECT_TRUE(log->Contains("Mobile platform with low graphics memory. Disabling preload."));
}

TEST_F(SceneControllerTest, ASecondControllerDestroysItsOwnObject) {
    GameObject* second = world.CreateGameObject("GameManager2");
    second->AddComponent<SceneController>();
    // The reference turns false once its object is gone. The step is needed because the
    // duplicate's destruction takes effect during the frame, not inside `AddComponent`.
    engine::Ref<GameObject> ref(second);
    world.Step(1.0 / 60);
    EXPECT_FALSE(ref);
    EXPECT_EQ(SceneController::Instance, controller);
}

TEST_F(SceneControllerTest, MainSceneLoadIgnoresARequestWhileATransitionRuns) {
    engine::ScopedLogCapture log;
    controller->StartCoroutine(controller->LoadMultiScenesAsync());
    // Called with no step after the start: the running transition has to be visible at once, and
    // the request must be turned away before it logs that it triggers a load.
    controller->LoadAddressableScene("MainScene");
    EXPECT_TRUE(log->Contains("Scene transition already in progress. Ignoring request."));
    EXPECT_FALSE(log->Contains("Triggering scene load..."));
}

TEST_F(SceneControllerTest, FailedLoadCleansUpAndReportsBothScenesUnloaded) {
    // The new catalogue lists the main scene alone. One of the two loads can succeed and the other
    // cannot, which makes it a partial failure.
    storage.Write({{"scenes/MainScene.json", kMainScene}}, {{"MainScene", "scene", "scenes/MainScene.json"}});
    auto& content = world.Service<engine::ContentCatalogue>();
    // Loading the catalogue again replaces the one from the fixture; until that is done the
    // fitting room would still be found.
    auto reload = content.LoadContentCatalogAsync(storage.CatalogUrl());
    StepUntil([&] { return reload.IsDone(); });
    engine::ScopedLogCapture log;
    std::vector<std::string> errors;
    controller->OnLoadingError.AddListener([&](std::string e) { errors.push_back(e); });
    controller->StartCoroutine(controller->LoadMultiScenesAsync());
    ASSERT_TRUE(StepUntil([&] { return !controller->isTransitioning; }));
    EXPECT_TRUE(log->Contains("Failed to load one or both scenes"));
    EXPECT_TRUE(log->Contains("Scene loading failed. Implement fallback logic here."));
    EXPECT_EQ(errors, (std::vector<std::string>{"Failed to load scenes"}));
    // The main scene was in the catalogue, yet its handle must be invalid too: when one load
    // fails, neither scene is kept.
    EXPECT_FALSE(controller->mainSceneHandle.IsValid());
    EXPECT_FALSE(controller->IsSceneLoaded("MainScene"));
    controller->DebugLogSceneInfo();
    EXPECT_TRUE(log->Contains("Main Scene Loaded: False"));
}

TEST_F(SceneControllerTest, SceneCacheSearchesDepthFirstAndRefreshesDestroyedEntries) {
    LoadBoth();
    engine::Scene* main = Scene("MainScene");
    GameObject* twin = controller->FindInSceneCached(main, "Twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->transform()->parent()->gameObject()->name(),
              "Props");  // pre-order: the shallow one first
    // Leaves a dead entry in the controller's cache under the same name. The next lookup has to
    // notice that and search the scene again, which then finds the twin below "Deep".
    world.DestroyImmediate(twin);
    GameObject* again = controller->FindInSceneCached(main, "Twin");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->transform()->parent()->gameObject()->name(), "Deep");
    // The cache key is the scene name, an underscore and the object name, so equal names in two
    // scenes do not collide.
    EXPECT_EQ(controller->cachedObjects["MainScene_Twin"].get(), again);
    EXPECT_EQ(controller->FindInScene(main, "Nowhere"), nullptr);
}

// The paused lists follow the walk order of the scene (roots in order, each depth-first, pre-order), not the
// order the sounds were started in.
TEST_F(SceneControllerTest, PausedSoundsAreListedInTheScenesWalkOrder) {
    LoadBoth();
    engine::Scene* main = Scene("MainScene");
    // Creates an object in the main scene, as a root when `parent` is null, with a clip ready but
    // not playing.
    auto sourceOn = [&](const char* name, GameObject* parent) {
        GameObject* go = world.CreateGameObject(name, main);
        if (parent) go->transform()->SetParent(parent->transform());
        auto* source = go->AddComponent<engine::AudioSource>();
        source->clip = clip.get();
        return source;
    };
    GameObject* band = world.CreateGameObject("Band", main);
    auto* drums = sourceOn("Drums", band);
    auto* cymbal = sourceOn("Cymbal", drums->gameObject());
    auto* keys = sourceOn("Keys", band);
    auto* solo = sourceOn("Solo", nullptr);
    auto* music = Source(main, "Music");
    music->clip = clip.get();
    // Started in an order that differs from the walk, so a list kept in playing order would fail
    // below.
    for (engine::AudioSource* s : {solo, keys, cymbal, drums, music}) s->Play();

    controller->SwitchToCustomizationScene();
    std::vector<engine::AudioSource*> paused;
    for (auto& ref : controller->scenePausedAudio[main]) paused.push_back(ref.get());
    // Music is a root from the scene file and comes first. Then Band is walked: Drums, its child
    // Cymbal, then Keys. Solo is a later root and ends the list.
    EXPECT_EQ(paused, (std::vector<engine::AudioSource*>{music, drums, cymbal, keys, solo}));
    for (engine::AudioSource* s : paused) EXPECT_TRUE(s->isPaused());
    controller->SwitchToMainScene();
    for (engine::AudioSource* s : paused) EXPECT_TRUE(s->isPlaying());
}

TEST_F(SceneControllerTest, FindInSceneTakesTheFirstInWalkOrderWhateverTheNamesHistory) {
    LoadBoth();
    engine::Scene* main = Scene("MainScene");
    engine::Scene* fitting = Scene("FittingRoom_Scene");
    EXPECT_EQ(controller->FindInScene(fitting, "FittingRoomController")->scene(), fitting);  // each its own

    GameObject* early = world.CreateGameObject("Early", main);
    GameObject* deep = world.CreateGameObject("Deep", main);
    // Deep moves from being a root to being a child of Early, so the walk reaches it before the
    // root created next.
    deep->transform()->SetParent(early->transform());
    GameObject* shallow = world.CreateGameObject("Target", main);  // a root after Early
    EXPECT_EQ(controller->FindInScene(main, "Target"), shallow);
    deep->setName("Target");  // deeper, but met first
    deep->SetActive(false);   // inactive objects are searched too
    EXPECT_EQ(controller->FindInScene(main, "Target"), deep);
    // Early becomes the last root and takes Deep with it, so the walk now meets the shallow target
    // first although no name has changed.
    early->transform()->SetAsLastSibling();
    EXPECT_EQ(controller->FindInScene(main, "Target"), shallow);
    // With the shallow one gone, the deeper object of the same name must turn up again; a lookup
    // by name may not forget it.
    world.DestroyImmediate(shallow);
    EXPECT_EQ(controller->FindInScene(main, "Target"), deep);
    deep->setName("Renamed");
    EXPECT_EQ(controller->FindInScene(main, "Target"), nullptr);
    EXPECT_EQ(controller->FindInScene(fitting, "Renamed"), nullptr);
}

}  // namespace
