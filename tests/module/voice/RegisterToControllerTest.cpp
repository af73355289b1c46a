// The companion's wiring in the main scene and the fitting room, its failures, the island and lobby
// switches it performs, and the breadth-first child search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/rig/CameraBrain.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_Addon_Controller.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/interaction/CameraTilt.h"
#include "module/interaction/CharacterMovementController.h"
#include "module/interaction/PlayerController.h"
#include "module/interaction/PlayerTouchHandler.h"
#include "module/scenes/SwitchingMode_Island.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/voice/ModesFixture.h"
#include "module/voice/RegisterToController.h"
#include "module/wardrobe/CharacterOutfitController.h"
#include "module/wardrobe/FiitingRoomController.h"

namespace {

using engine::LogLevel;
using engine::Vector3;
using modes_test::ModesFixture;
using modes_test::SceneObjects;

// Events are compared as whole strings, so spacing counts: this one is compact, while the fitting
// room's has line breaks and four-space indents that must be matched exactly.
constexpr const char* kMainEvent =
    R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})";
constexpr const char* kFittingRoomEvent =
    "{\n"
    "    \"message_type\": \"navigation\",\n"
    "    \"data\": {\n"
    "        \"event_name\": \"scene_loaded\",\n"
    "        \"source\": \"fitting_room\"\n"
    "    }\n"
    "}";

// Compares each axis with a non-fatal check, so one failure still shows the other two values.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class RegisterToControllerTest : public ModesFixture {
protected:
    // Looked up on each call and null before a scene is loaded, so tests call this after LoadScene
    // or LoadMainScene.
    engine::GameObject* Root() { return Object("BEXO_v4(Clone)"); }
    RegisterToController* Companion() { return Get<RegisterToController>("BEXO_v4(Clone)"); }
};

TEST_F(RegisterToControllerTest, InTheMainSceneTheCompanionIsWiredToEveryControllerAndAnnounced) {
    LoadMainScene();
    engine::GameObject* root = Root();
    engine::GameObject* holder = Object("BEXO_v4(Clone)/BEXO_Holder");
    RegisterToController* companion = Companion();

    // Comparing the whole list also proves that the event was sent once and that no other came
    // with it.
    EXPECT_EQ(hostEvents, std::vector<std::string>{kMainEvent});
    EXPECT_EQ(log->Count("assigning self"), 1u);
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 0u);

    auto* chat = Get<ChatModeController>("ControllerTower");
    // The wiring checks compare pointers, so a reference must lead to this very component and not
    // to an equal one elsewhere.
    EXPECT_EQ(companion->CMC.get(), chat);
    EXPECT_EQ(chat->ModalCamera.get(), Object("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_EQ(chat->MainCamera.get(), Object("BEXO_v4(Clone)/MainCamera"));
    EXPECT_EQ(chat->FreeLookCamera.get(), Object("BEXO_v4(Clone)/FreeLookCamera"));
    EXPECT_EQ(chat->PreviousLocation.get(),
              Object("BEXO_v4(Clone)/ModelCamera/CameraPoints/Previous")->transform());
    EXPECT_EQ(chat->ZoomedLocation.get(),
              Object("BEXO_v4(Clone)/ModelCamera/CameraPoints/ZoomLocation")->transform());
    EXPECT_EQ(chat->MainBEXO.get(), root->transform());
    // The rig first, replaced by the holder one frame later.
    EXPECT_EQ(chat->BEXOBody.get(), holder->transform());

    auto* island = Get<SwitchingMode_Island>("island3");
    EXPECT_EQ(companion->SM_I.get(), island);
    EXPECT_EQ(chat->SM_I.get(), island);
    // In the main scene the view's target is the companion's root; the fitting-room test below
    // expects the holder instead.
    EXPECT_EQ(Get<FiitingRoomController>("FittingRoomController")->BEXOTarget.get(), root);

    auto* movement = Get<CharacterMovementController>("MainController");
    EXPECT_EQ(companion->CMoveC.get(), movement);
    EXPECT_EQ(movement->Character.get(), root->GetComponent<engine::CharacterController>());
    EXPECT_EQ(movement->thisBEXO.get(), root->transform());
    // The animator sits on the holder, while the capsule and the moving transform belong to the
    // root, so movement control is handed parts of two objects.
    EXPECT_EQ(movement->thisCurrentAnimState.get(), holder->GetComponent<engine::Animator>());
    EXPECT_EQ(movement->cameraTransform.get(), Object("BEXO_v4(Clone)/MainCamera")->transform());

    auto* lobby = Get<DeafultModeController>("MainController");
    EXPECT_EQ(companion->DMC.get(), lobby);
    EXPECT_EQ(lobby->CurrentTarget.get(), holder);
    // Despite the field's name, the lobby controller gets the model camera, which is the one
    // active in the lobby, and not the object called MainCamera.
    EXPECT_EQ(lobby->CameraMain.get(), Object("BEXO_v4(Clone)/ModelCamera"));

    auto* outfit = Get<CharacterOutfitController>("FittingRoomController");
    EXPECT_EQ(companion->COC.get(), outfit);
    EXPECT_EQ(outfit->MainBody.get(), root->transform());
    // The hand lies four levels below the holder, so this also covers the search through nested
    // rig children.
    EXPECT_EQ(outfit->LeftHandPosition.get(),
              Object("BEXO_v4(Clone)/BEXO_Holder/Bexo_Rig/Body/LeftArm/LeftHand")->transform());

    EXPECT_EQ(Get<BEXO_Addon_Controller>("Addons")->Target_BEXO.get(), root);
    EXPECT_EQ(companion->BEXO_AC.get(), Get<BEXO_Addon_Controller>("Addons"));
    EXPECT_EQ(companion->brain.get(), Get<engine::CameraBrain>("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_FALSE(companion->IFR) << "the host entry is handed the fitting-room view only in the fitting room";
}

// The scene's name and its smaller set of roots lead the companion down its other path: it is
// posed for the view, and its references go to the fitting-room controller and the host entry.
TEST_F(RegisterToControllerTest, InTheFittingRoomTheCompanionIsPlacedAndHandedToTheView) {
    LoadScene("FittingRoom_Scene", modes_test::FittingRoomObjects());
    engine::Transform* root = Root()->transform();

    EXPECT_EQ(hostEvents, std::vector<std::string>{kFittingRoomEvent});
    EXPECT_FALSE(Active("BEXO_v4(Clone)/Background"));
    ExpectNear(root->position(), {0, 0, 2.28f});
    ExpectNear(root->localScale(), {0.75f, 0.75f, 0.75f});
    // The four numbers are raw quaternion components and not degrees. Normalized, they give a turn
    // about y of 2 x atan(180 / 1) = 179.36 degrees, slightly short of a half turn, which the
    // angle check below pins down.
    const engine::Quaternion expected = engine::Quaternion::Normalize({0, 180, 0, 1});
    EXPECT_NEAR(engine::Quaternion::Angle(root->rotation(), expected), 0.0f, 0.01f);
    EXPECT_NEAR(root->eulerAngles().y, 179.36f, 0.01f);

    auto* view = Get<FiitingRoomController>("FittingRoomController");
    EXPECT_EQ(view->BEXOTarget.get(), Object("BEXO_v4(Clone)/BEXO_Holder"));
    EXPECT_EQ(view->BG.get(), Object("BEXO_v4(Clone)/Background_FittingRoom"));
    EXPECT_EQ(Get<InfoFromReact>("GameManager")->FRC.get(), view);
    EXPECT_EQ(Companion()->IFR.get(), Get<InfoFromReact>("GameManager"));

    // No chat controller is wired here.
    EXPECT_FALSE(Companion()->CMC);
    EXPECT_FALSE(log->Contains("assigning self"));
    // The lobby controller exists in this scene but is left unwired, so its target stays null.
    EXPECT_EQ(Get<DeafultModeController>("MainController")->CurrentTarget.get(), nullptr);
}

// One root left out of a scene, the single log line that must result, and the host events that
// must still be sent. An empty list means the companion stops before announcing the scene.
struct WiringGap {
    const char* name;
    const char* scene;
    const char* missing;
    LogLevel level;
    const char* line;
    std::vector<std::string> events;
};

class WiringGaps : public RegisterToControllerTest, public ::testing::WithParamInterface<WiringGap> {};

// Counting lines at the given level, as well as the line itself, shows that the gap causes no
// further messages of that severity.
TEST_P(WiringGaps, AreLoggedAndStopWhereTheyStop) {
    const WiringGap& gap = GetParam();
    // The scene's name chooses the matching set of roots, from which one is then removed by name.
    const SceneObjects all = std::string(gap.scene) == "MainScene" ? modes_test::MainSceneObjects()
                                                                   : modes_test::FittingRoomObjects();
    LoadScene(gap.scene, modes_test::Without(all, gap.missing));
    EXPECT_EQ(log->Count(gap.line), 1u);
    EXPECT_EQ(log->CountLevel(gap.level), 1u);
    EXPECT_EQ(hostEvents, gap.events);
    EXPECT_FALSE(log->Contains("assigning self"));
}

// Missing core objects are errors in either scene, and nothing is announced. A missing chat
// controller is a warning that also stops the main scene before its event. A missing host entry is
// a warning too, but the fitting room still announces itself, so its row expects the event.
INSTANTIATE_TEST_SUITE_P(RegisterToController, WiringGaps,
                         ::testing::Values(WiringGap{"NoFittingRoomController",
                                                     "MainScene",
                                                     "FittingRoomController",
                                                     LogLevel::Error,
                                                     "Core GameObjects missing",
                                                     {}},
                                           WiringGap{"NoMainController",
                                                     "MainScene",
                                                     "MainController",
                                                     LogLevel::Error,
                                                     "Core GameObjects missing",
                                                     {}},
                                           WiringGap{"NoMainControllerInTheFittingRoom",
                                                     "FittingRoom_Scene",
                                                     "MainController",
                                                     LogLevel::Error,
                                                     "Core GameObjects missing",
                                                     {}},
                                           WiringGap{"NoChatController",
                                                     "MainScene",
                                                     "ControllerTower",
                                                     LogLevel::Warning,
                                                     "ChatModeController not found.",
                                                     {}},
                                           WiringGap{"NoHostEntry",
                                                     "FittingRoom_Scene",
                                                     "GameManager",
                                                     LogLevel::Warning,
                                                     "InfoFromReact/GameManager not found.",
                                                     {kFittingRoomEvent}}),
                         [](const ::testing::TestParamInfo<WiringGap>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RegisterToControllerTest, TheIslandSwitchesCamerasAndComponentsAndTurnsTheCompanionToTheCamera) {
    // Set before loading but after SetUp has restored the default. LoadMainScene does not reset
    // it, so the costume is in force when the lights are changed.
    BEXO_LightController::CostumeName = "cat";
    LoadMainScene();
    RegisterToController* companion = Companion();
    auto* movement = Get<CharacterMovementController>("MainController");
    // Turned away on purpose, so that the straightening checked further down is a visible change
    // from 40 degrees to 0.
    Object("BEXO_v4(Clone)/BEXO_Holder")->transform()->setLocalEulerAngles({0, 40, 0});

    // Called directly, with no navigation message and no frame stepped before the checks, so the
    // cameras, components and lights must change within the call itself.
    companion->SwitchToIslandMode();
    EXPECT_FALSE(Active("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_FALSE(Get<CameraTilt>("BEXO_v4(Clone)/ModelCamera")->enabled());
    EXPECT_TRUE(Active("BEXO_v4(Clone)/MainCamera"));
    EXPECT_TRUE(Active("BEXO_v4(Clone)/FreeLookCamera"));
    EXPECT_TRUE(Active("island3/Palm"));
    EXPECT_FALSE(Get<PlayerTouchHandler>("BEXO_v4(Clone)")->enabled());
    EXPECT_TRUE(movement->enabled());
    EXPECT_TRUE(movement->isJoyStick);
    EXPECT_FALSE(Get<DeafultModeController>("MainController")->enabled());
    EXPECT_TRUE(Get<PlayerController>("BEXO_v4(Clone)")->enabled());
    // The island's light levels with the "cat" costume. The lobby test uses the same costume and
    // expects the directional light back at 1.0 and the back light at 0.
    EXPECT_FLOAT_EQ(Get<engine::Light>("Directional Light")->intensity, 1.4f);
    EXPECT_FLOAT_EQ(Get<engine::Light>("BEXO_v4(Clone)/FrontLight")->intensity, 0.05f);
    EXPECT_FLOAT_EQ(Get<engine::Light>("BEXO_v4(Clone)/BackLight")->intensity, 0.6f);

    // The holder straightens in 0.1 s, then the root turns to face the camera behind it.
    StepSeconds(0.2);
    EXPECT_NEAR(Object("BEXO_v4(Clone)/BEXO_Holder")->transform()->localEulerAngles().y, 0.0f, 0.01f);
    // The cameras are placed at negative z and the companion starts out facing positive z, so
    // facing them means a yaw of 180 degrees.
    EXPECT_NEAR(Root()->transform()->eulerAngles().y, 180.0f, 0.5f);
}

// Goes to the island first, because the lobby is the starting state and a direct switch would
// change little that could be checked.
TEST_F(RegisterToControllerTest, TheLobbyPutsTheFreeLookCameraAtTheLobbyCameraAndHandsInputBack) {
    BEXO_LightController::CostumeName = "cat";
    LoadMainScene();
    RegisterToController* companion = Companion();
    companion->SwitchToIslandMode();
    // Lets the island's turn, which takes place over time, finish before the way back begins.
    StepSeconds(0.5);

    companion->SwitchToLobbyMode();
    EXPECT_TRUE(Active("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_TRUE(Get<CameraTilt>("BEXO_v4(Clone)/ModelCamera")->enabled());
    EXPECT_FALSE(Active("BEXO_v4(Clone)/MainCamera"));
    EXPECT_FALSE(Active("BEXO_v4(Clone)/FreeLookCamera"));
    // The scene data puts these two cameras in different places, so equal positions show that the
    // free-look camera was moved during the switch.
    ExpectNear(Object("BEXO_v4(Clone)/FreeLookCamera")->transform()->position(),
               Object("BEXO_v4(Clone)/ModelCamera")->transform()->position());
    EXPECT_FALSE(Active("island3/Palm"));
    EXPECT_TRUE(Get<PlayerTouchHandler>("BEXO_v4(Clone)")->enabled());
    EXPECT_FALSE(Get<CharacterMovementController>("MainController")->enabled());
    EXPECT_FALSE(Get<CharacterMovementController>("MainController")->isJoyStick);
    EXPECT_TRUE(Get<DeafultModeController>("MainController")->enabled());
    EXPECT_FALSE(Get<PlayerController>("BEXO_v4(Clone)")->enabled());
    // Back from the island's 1.4 and 0.6, with the costume unchanged, so the levels depend on the
    // mode as well as on the costume.
    EXPECT_FLOAT_EQ(Get<engine::Light>("Directional Light")->intensity, 1.0f);
    EXPECT_FLOAT_EQ(Get<engine::Light>("BEXO_v4(Clone)/BackLight")->intensity, 0.0f);
}

// Covers the end of the return to the model camera in two parts: the look-at that runs while the
// transition flag is set, then the call that clears the flag, swaps the controllers and starts the
// pose and background changes.
TEST_F(RegisterToControllerTest, AftermathModelReturnsTheMainCameraToItsRestingPoseAndShowsTheBackground) {
    LoadMainScene();
    RegisterToController* companion = Companion();
    companion->SwitchToIslandMode();
    StepSeconds(0.2);
    engine::Transform* camera = Object("BEXO_v4(Clone)/MainCamera")->transform();

    // No rig writing over the camera from here on.
    Get<engine::CameraBrain>("BEXO_v4(Clone)/MainCamera")->setEnabled(false);

    // While transitioning the main camera keeps looking at the holder.
    companion->_isTransitioning = true;
    // An arbitrary place off to the side, so the camera has to turn to face the holder and later
    // has a real distance to travel back.
    camera->setPosition({3, 2, -3});
    Step();
    const Vector3 toHolder =
        (Object("BEXO_v4(Clone)/BEXO_Holder")->transform()->position() - camera->position());
    // Both vectors have unit length, so the dot product is the cosine of the angle between them:
    // above 0.999 means within about 2.6 degrees.
    EXPECT_GT(Vector3::Dot(camera->forward(), toHolder.Normalized()), 0.999f);

    companion->Aftermath_Model();
    EXPECT_FALSE(companion->_isTransitioning);
    EXPECT_FALSE(Get<CharacterMovementController>("MainController")->enabled());
    EXPECT_TRUE(Get<DeafultModeController>("MainController")->enabled());
    engine::Renderer* background = Get<engine::Renderer>("BEXO_v4(Clone)/Background");
    // The background material starts at alpha 0. A low value right after the call, and 1 after
    // 0.35 s, shows that it fades in over time and is not switched on at once.
    EXPECT_LT(background->material()->color().a, 0.5f);
    StepSeconds(0.35);
    // The scene data sets OriPos to the model camera, so the resting pose is that camera's pose,
    // read here after the movement has ended.
    ExpectNear(camera->position(), companion->OriPos->position());
    EXPECT_NEAR(engine::Quaternion::Angle(camera->rotation(), companion->OriPos->rotation()), 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(background->material()->color().a, 1.0f);
}

// The first branch holds a "Target" three levels down and the second holds one two levels down. A
// depth-first search would enter the first branch and return the deeper one, so the expected
// result tells the two orders apart.
TEST_F(RegisterToControllerTest, FindDeepChildSearchesLevelByLevel) {
    engine::GameObject* root = world.CreateGameObject("Root");
    // Parents the new object at once, so children are attached in the order of the calls; A
    // therefore comes before B.
    auto child = [&](engine::GameObject* parent, const char* name) {
        engine::GameObject* go = world.CreateGameObject(name);
        go->transform()->SetParent(parent->transform());
        return go;
    };
    engine::GameObject* a = child(root, "A");
    engine::GameObject* deep = child(child(a, "A1"), "Target");
    engine::GameObject* b = child(root, "B");
    engine::GameObject* shallow = child(b, "Target");
    child(b, "Other")->SetActive(false);

    EXPECT_EQ(RegisterToController::FindDeepChild(root->transform(), "Target"), shallow->transform());
    // Starting from A leaves the shallow match out of reach, so the deeper one is found.
    EXPECT_EQ(RegisterToController::FindDeepChild(a->transform(), "Target"), deep->transform());
    // The starting transform is itself compared, so a search for its own name returns it.
    EXPECT_EQ(RegisterToController::FindDeepChild(root->transform(), "Root"), root->transform());
    EXPECT_NE(RegisterToController::FindDeepChild(root->transform(), "Other"), nullptr)
        << "inactive ones too";
    EXPECT_EQ(RegisterToController::FindDeepChild(root->transform(), "Missing"), nullptr);
    // A null start is allowed and gives null, the same answer as for a name that does not occur.
    EXPECT_EQ(RegisterToController::FindDeepChild(nullptr, "Target"), nullptr);
}

}  // namespace
