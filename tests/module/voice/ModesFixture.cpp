/*
 * Builds small test scenes from JSON text and drives them frame by frame. Root objects are held as
 * pairs of name and JSON, so a list can be edited before SceneText joins it into one document;
 * BuildScene parses that document with ModesAssets as its source of materials, textures and
 * animators, and instantiates it. SetUp must run before LoadScene, because it resets the static
 * mode flags and installs the callback that records host events. After loading, Navigate, Play and
 * the step helpers move time on.
 */
#include "module/voice/ModesFixture.h"

#include <algorithm>
#include <string_view>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/Screen.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterOutfitController.h"

namespace modes_test {

namespace {

// SetUp gives this one name to both the settings and the host bridge, so the two agree.
constexpr const char* kHostClass = "com.test.modes.ViewManager";

// The body's reactions as states entered from any state by their triggers; the angry and rub reactions
// call back at their ends the way the real body animation does.
constexpr const char* kBodyAnimator = R"({
  "name": "BEXO_Body",
  "parameters": [
    {"name": "isThinkingNow", "type": "bool"}, {"name": "isDrawingNow", "type": "bool"},
    {"name": "isFinding", "type": "bool"}, {"name": "isWalking", "type": "bool"},
    {"name": "isJump", "type": "trigger"}, {"name": "isAnnoyed1", "type": "trigger"},
    {"name": "isAnnoyed3", "type": "trigger"}, {"name": "isBashful", "type": "trigger"},
    {"name": "isAngry", "type": "trigger"}, {"name": "BackIdle", "type": "trigger"}
  ],
  "layers": [{
    "name": "Base Layer", "defaultState": "Idle",
    "states": [
      {"name": "Idle", "length": 2.0, "loop": true},
      {"name": "Jump", "length": 1.0},
      {"name": "Annoyed1", "length": 1.0},
      {"name": "Annoyed3", "length": 1.0},
      {"name": "Angry", "length": 2.0, "events": [{"time": 1.9, "function": "EndEmoting"}]},
      {"name": "Bashful", "length": 3.0, "events": [{"time": 2.9, "function": "ReturnBackToIdle"}]}
    ],
    "transitions": [
      {"from": "Any State", "to": "Angry", "conditions": [{"parameter": "isAngry", "mode": "if"}]},
      {"from": "Any State", "to": "Annoyed1", "conditions": [{"parameter": "isAnnoyed1", "mode": "if"}]},
      {"from": "Any State", "to": "Annoyed3", "conditions": [{"parameter": "isAnnoyed3", "mode": "if"}]},
      {"from": "Any State", "to": "Bashful", "conditions": [{"parameter": "isBashful", "mode": "if"}]},
      {"from": "Any State", "to": "Jump", "conditions": [{"parameter": "isJump", "mode": "if"}]},
      {"from": "Any State", "to": "Idle", "conditions": [{"parameter": "BackIdle", "mode": "if"}]},
      {"from": "Jump", "to": "Idle", "hasExitTime": true, "exitTime": 1.0},
      {"from": "Annoyed1", "to": "Idle", "hasExitTime": true, "exitTime": 1.0},
      {"from": "Annoyed3", "to": "Idle", "hasExitTime": true, "exitTime": 1.0},
      {"from": "Angry", "to": "Idle", "hasExitTime": true, "exitTime": 1.0},
      {"from": "Bashful", "to": "Idle", "hasExitTime": true, "exitTime": 1.0}
    ]
  }]
})";

// The raw string needs its own delimiter: the companion's name ends in a parenthesis followed by a
// quote, which would close a plain raw literal. The starting state is the lobby, with the model
// camera active, the other two cameras inactive and PlayerController disabled. References are full
// paths from the root that point inside this object, so the same text serves both scenes.
constexpr const char* kCompanion = R"json({"name": "BEXO_v4(Clone)", "tag": "Player",
  "components": [
    {"type": "CharacterController", "fields": {"center": [0, 1, 0], "radius": 0.5, "height": 2}},
    {"type": "PlayerController", "enabled": false},
    {"type": "BEXO_LightController",
     "fields": {"FrontLight": "BEXO_v4(Clone)/FrontLight", "BackLight": "BEXO_v4(Clone)/BackLight"}},
    {"type": "PlayerTouchHandler"},
    {"type": "RegisterToController", "fields": {
      "BG": "BEXO_v4(Clone)/Background", "Holder": "BEXO_v4(Clone)/BEXO_Holder",
      "ModelShadow": "BEXO_v4(Clone)/BEXO_Holder/Walk.001/sahdow", "OriPos": "BEXO_v4(Clone)/ModelCamera",
      "PTH": "BEXO_v4(Clone)"}}],
  "children": [
    {"name": "BEXO_Holder",
     "components": [
       {"type": "Animator", "fields": {"controller": "BEXO_Body"}},
       {"type": "FacialAnimation", "fields": {"emissionMaterial": "Mat_Face", "idleTexture": "Face_Idle"}},
       {"type": "testAnimController", "fields": {"FA": "BEXO_v4(Clone)/BEXO_Holder"}}],
     "children": [
       {"name": "Bexo_Rig", "children": [{"name": "Body", "children": [
         {"name": "Head"}, {"name": "LeftArm", "children": [{"name": "LeftHand", "children": [{"name": "Wand"}]}]},
         {"name": "RightArm", "children": [{"name": "RightHand"}]}, {"name": "LeftLeg"}, {"name": "RightLeg"},
         {"name": "Back"}, {"name": "Tail"}]}]},
       {"name": "Walk.001", "children": [{"name": "sahdow", "components": [
         {"type": "FollowPosition", "fields": {"target": "BEXO_v4(Clone)/BEXO_Holder", "TargetY": -0.052}}]}]}]},
    {"name": "ModelCamera", "tag": "MainCamera", "position": [0, 1, -4],
     "components": [
       {"type": "Camera"}, {"type": "VirtualCamera", "fields": {"bodyStage": 1}}, {"type": "CameraBrain"},
       {"type": "CameraTilt", "fields": {"virtualCamera": "BEXO_v4(Clone)/ModelCamera",
        "lookAtTarget": "BEXO_v4(Clone)/BEXO_Holder", "backgroundObject": "BEXO_v4(Clone)/Background"}}],
     "children": [{"name": "CameraPoints", "children": [{"name": "Previous"}, {"name": "ZoomLocation"}]}]},
    {"name": "MainCamera", "tag": "MainCamera", "active": false, "position": [0, 1, -4],
     "components": [{"type": "Camera"}, {"type": "VirtualCamera"}, {"type": "CameraBrain"}]},
    {"name": "FreeLookCamera", "active": false, "position": [0, 2, -6], "components": [{"type": "FreeLookCamera"}]},
    {"name": "ZoomedLight", "active": false, "components": [{"type": "Light"}]},
    {"name": "FrontLight", "components": [{"type": "Light"}]},
    {"name": "BackLight", "components": [{"type": "Light"}]},
    {"name": "Background", "components": [{"type": "MeshRenderer", "fields": {"sharedMaterials": ["Mat_Background"]}}]},
    {"name": "Background_FittingRoom"}
  ]})json";

// Roots shared by the main scene and the fitting room. The movement and fitting-room controllers
// start disabled, which is the state the lobby expects.
SceneObjects CommonObjects() {
    return {
        {"Directional Light", R"({"name": "Directional Light", "components": [{"type": "Light"}]})"},
        {"GameManager", R"({"name": "GameManager", "components": [{"type": "InfoFromReact"}]})"},
        {"FittingRoomController", R"({"name": "FittingRoomController", "components": [
           {"type": "CharacterOutfitController"}, {"type": "FiitingRoomController", "enabled": false}]})"},
        {"MainController", R"({"name": "MainController", "components": [
           {"type": "DeafultModeController"}, {"type": "CharacterMovementController", "enabled": false}]})"},
    };
}

// Puts a comma before each object but the first, so an empty list still gives a valid empty array.
// Name and objects are inserted without escaping, so a scene name must not contain quotes or
// backslashes.
std::string SceneText(const std::string& sceneName, const SceneObjects& objects) {
    std::string text = R"({"scene": ")" + sceneName + R"(", "objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) text += (i ? "," : "") + objects[i].second;
    return text + "]}";
}

// These are static members that outlive a world, so a mode or costume left by one test would carry
// over into the next. The values describe the lobby with the default costume.
void ResetSharedState() {
    ChatModeController::_isChat = false;
    DeafultModeController::_isLobby = true;
    BEXO_LightController::CostumeName = "default";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

ModesAssets::ModesAssets() {
    std::string error;
    // A constructor cannot use GoogleTest's fatal assertions, so a parse error is recorded as a
    // non-fatal failure. The key is then left out, and FindAsset returns null for it.
    std::unique_ptr<engine::AnimatorController> body =
        engine::AnimatorController::Parse(kBodyAnimator, "BEXO_Body", error);
    EXPECT_TRUE(body) << error;
    if (body) assets_[{"animator", "BEXO_Body"}] = std::move(body);
    engine::Shader* lit = engine::Shader::Find("Companion/Lit");
    // The face starts opaque, while the background and the sand start fully transparent, so that a
    // fade-in shows as alpha rising from 0 to 1.
    for (const auto& [key, alpha] :
         {std::pair<const char*, float>{"Mat_Face", 1}, {"Mat_Background", 0}, {"Mat_Sand", 0}}) {
        auto material = std::make_unique<engine::Material>(key, lit);
        material->setColor({1, 1, 1, alpha});
        assets_[{"material", key}] = std::move(material);
    }
    auto face = std::make_unique<engine::Texture2D>(4, 4);
    face->setName("Face_Idle");
    assets_[{"texture", "Face_Idle"}] = std::move(face);
}

ModesAssets::~ModesAssets() = default;

// Type and key form the lookup together, so a material and a texture could share a name. The map
// keeps ownership: the returned pointer is valid as long as this object lives, and an unknown pair
// gives null.
engine::Object* ModesAssets::FindAsset(std::string_view assetType, std::string_view key) const {
    auto it = assets_.find({std::string(assetType), std::string(key)});
    return it == assets_.end() ? nullptr : it->second.get();
}

// The static cast holds because the constructor stores nothing but Material objects under the
// "material" type. A null result stays null.
engine::Material* ModesAssets::MaterialNamed(const std::string& key) const {
    return static_cast<engine::Material*>(FindAsset("material", key));
}

// Adds to the shared roots what chat and the island need. The palm starts inactive and the sand
// uses a transparent material, so tests can see the island switch them on and off again.
SceneObjects MainSceneObjects() {
    SceneObjects objects = CommonObjects();
    objects.insert(
        objects.end(),
        {
            {"Ground", R"({"name": "Ground", "position": [0, -0.5, 0],
           "components": [{"type": "BoxCollider", "fields": {"size": [40, 1, 40]}}]})"},
            {"EventSystem", R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]})"},
            {"ControllerTower", R"({"name": "ControllerTower", "components": [{"type": "ChatModeController",
           "fields": {"transitionSpeed": 0.6}}]})"},
            {"island3", R"({"name": "island3", "components": [{"type": "SwitchingMode_Island",
           "fields": {"Materialss": ["island3/Sand"], "IslandProps": ["island3/Palm"]}}],
           "children": [
             {"name": "Sand", "components": [{"type": "MeshRenderer", "fields": {"sharedMaterials": ["Mat_Sand"]}}]},
             {"name": "Palm", "active": false}]})"},
            {"Addons", R"({"name": "Addons", "components": [{"type": "BEXO_Addon_Controller"}]})"},
            {"BEXO_v4(Clone)", kCompanion},
        });
    return objects;
}

// There is no ControllerTower, island or ground here, so code that looks for the chat controller
// finds none in this scene.
SceneObjects FittingRoomObjects() {
    SceneObjects objects = CommonObjects();
    objects.emplace_back("BEXO_v4(Clone)", kCompanion);
    return objects;
}

// Takes the list by value, so the caller's copy is untouched. A name that is not in the list
// leaves the result unchanged.
SceneObjects Without(SceneObjects objects, const std::string& name) {
    std::erase_if(objects, [&](const auto& entry) { return entry.first == name; });
    return objects;
}

void NameChatLayers() {
    for (const char* name : {"Background", "Obstacles", "Ground"}) {
        // The condition looks the name up again on each pass, so the loop ends as soon as the name
        // is defined and does not run at all if it already was. With slots 8 to 10 empty, the
        // three names take 8, 9 and 10 in turn. If no slot is empty, the name stays undefined.
        for (int slot = 8; engine::Layers::NameToLayer(name) < 0 && slot < engine::Layers::kCount; ++slot) {
            if (engine::Layers::LayerToName(slot).empty()) engine::Layers::Define(slot, name);
        }
    }
}

// The text is parsed completely before anything is instantiated, so a parse error leaves the scene
// without objects. It also records a test failure, so a caller may ignore the result.
bool BuildScene(engine::World& world, engine::Scene* scene, const SceneObjects& objects,
                const ModesAssets& assets) {
    std::string error;
    auto doc = engine::SceneDocument::Parse(SceneText(scene->name(), objects), scene->name() + ".json", error,
                                            &assets);
    EXPECT_TRUE(doc) << error;
    if (!doc) return false;
    doc->Instantiate(world, scene);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

void ModesFixture::SetUp() {
    ResetSharedState();
    NameChatLayers();
    // Starts from the settings saved when the fixture was constructed, so only the host class
    // differs from them.
    engine::Settings settings = savedSettings;
    settings.hostBridgeClass = kHostClass;
    engine::Settings::SetCurrent(settings);
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    engine::HostBridge::SetClassName(kHostClass);
    // The view is copied into an owned string, so recorded events stay valid after the callback
    // returns. The callback must be in place before a scene loads, since loading is what sends the
    // scene_loaded event.
    engine::HostBridge::SetEventCallback([this](std::string_view text) { hostEvents.emplace_back(text); });
}

void ModesFixture::TearDown() {
    // Done after the test as well as before it, because other test suites in the same program may
    // read the same statics.
    ResetSharedState();
    engine::Settings::SetCurrent(savedSettings);
}

engine::Scene* ModesFixture::LoadScene(const std::string& sceneName, const SceneObjects& objects) {
    engine::Scene* scene = world.sceneManager().CreateScene(sceneName);
    // The new scene becomes active before its objects exist, so components that ask for the active
    // scene find this one and not the scene before it.
    world.sceneManager().SetActiveScene(scene);
    if (!BuildScene(world, scene, objects, assets)) return scene;
    // The editor-set references between root objects, set here so that a scene may leave any root out.
    auto* chat = Get<ChatModeController>("ControllerTower");
    // Each lookup gives null when its root was left out. The outfit controller may therefore be
    // null here, and without a chat controller there is nothing to assign to.
    if (chat) chat->COC = Get<CharacterOutfitController>("FittingRoomController");
    if (auto* host = Get<InfoFromReact>("GameManager")) {
        host->CMC = chat;
        host->DMC = Get<DeafultModeController>("MainController");
    }
    // The links above are set before the first frame is stepped, so the components' first updates
    // already see them.
    Step(3);
    return scene;
}

// Splits the path at its first slash: "island3/Palm" gives the root "island3" and the rest "Palm",
// while a path without a slash is the root's own name. If a root matches but has no such child,
// the search goes on, so another root of the same name, perhaps in another scene, can still supply
// it. Null means no match.
engine::GameObject* ModesFixture::Object(const std::string& path) {
    const std::string rootName = path.substr(0, path.find('/'));
    for (const auto& scene : world.sceneManager().scenes()) {
        for (engine::GameObject* root : scene->GetRootGameObjects()) {
            if (root->name() != rootName) continue;
            if (rootName == path) return root;
            if (engine::Transform* t = root->transform()->Find(path.substr(rootName.size() + 1)))
                return t->gameObject();
        }
    }
    return nullptr;
}

// For "chat" the message is {"message_type":"navigation","target":"chat"}. One frame is stepped
// afterwards, so a check right after this call sees the state one frame after the request.
void ModesFixture::Navigate(const std::string& target) {
    world.PostHostMessage("GameManager", "GetDataFromReact",
                          R"({"message_type":"navigation","target":")" + target + "\"}");
    Step();
}

void ModesFixture::Play(engine::ScriptedInput& script, int settle) {
    // The cap of 2000 frames, about 33 seconds of world time, ends the loop for a script that
    // never becomes idle. Input advances before the world steps, so each frame sees the input
    // meant for it.
    for (int i = 0; i < 2000 && !script.Idle(); ++i) {
        script.Advance(world.Service<engine::Input>(), static_cast<float>(kFrame));
        world.Step(kFrame);
    }
    Step(settle);
}

// The centre of the screen. Dividing by a float keeps the half pixel of an odd size: a width of
// 1081 gives 540.5.
engine::Vector2 ModesFixture::CompanionOnScreen() {
    return {engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f};
}

}  // namespace modes_test
