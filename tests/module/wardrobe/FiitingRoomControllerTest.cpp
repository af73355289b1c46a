/*
 * Drives the fitting room controller with simulated touches, mouse input, keys and direct calls,
 * then reads the companion's turn, the item panel, the camera and the log. Input is queued on the
 * world's Input service and takes effect when a frame is stepped; tweens and fades need further
 * simulated time before their end values can be read. The intended panel state in _isShowingUI is
 * separate from where the panel is, since zooming and the test keys move the panel without
 * changing the flag. A second fixture extends the first with pages, tabs and scrollers.
 */
#include "module/wardrobe/FiitingRoomController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/PageScroller.h"
#include "engine/ui/RectTransform.h"
#include "module/interaction/FollowPosition.h"

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kUiLayer = 5;

// Degrees of the companion's turn about the vertical axis, in (-180, 180].
float Yaw(const engine::Transform& t) {
    const float y = t.localEulerAngles().y;
    // An angle of 350 becomes -10, so a small turn to the right reads as a small negative number
    // instead of one near 360.
    return y > 180 ? y - 360 : y;
}

// Takes the shorter way round the circle, so -0.11 and 359.89 count as the same angle.
float AngleBetween(float a, float b) {
    return std::fabs(engine::Mathf::DeltaAngle(a, b));
}

// Builds a scene with camera, companion, background, item panel and zoom-out button around one
// controller. The world owns the objects; the pointers kept here are plain views, so a test that
// destroys an object must not use its pointer afterwards.
class FiitingRoomControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        events = world.CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();

        cameraObject = world.CreateGameObject("Main Camera");
        cameraObject->setTag("MainCamera");
        camera = cameraObject->AddComponent<engine::Camera>();
        camera->fieldOfView = 40;
        cameraObject->transform()->setPosition({0, 0.3f, 0});

        companion = world.CreateGameObject("BEXO_Holder");
        // The view is handed no reference to the shadow, yet the panel-state test expects its
        // TargetY to change, so the names and nesting used here are part of the setup.
        engine::GameObject* walk = world.CreateGameObject("Walk.001");
        walk->transform()->SetParent(companion->transform(), false);
        engine::GameObject* shadowObject = world.CreateGameObject("sahdow");
        shadowObject->transform()->SetParent(walk->transform(), false);
        shadow = shadowObject->AddComponent<FollowPosition>();
        background = world.CreateGameObject("Background_FittingRoom");
        // Height 2 differs from the -1 that both panel states lead to, so the move is visible;
        // depth 3 has to survive it.
        background->transform()->setPosition({0, 2, 3});

        canvas = world.CreateGameObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        // The item panel across the bottom of the screen.
        engine::GameObject* panelObject = Element("ItemPanel", canvas, {540, 250}, {1080, 500});
        // Centred on (540, 250) and 1080 by 500 in size, the panel spans heights 0 to 500. Touches
        // at a height of 900 or more therefore miss it.
        panel = panelObject->GetComponent<engine::RectTransform>();
        engine::GameObject* zoomOutObject = Element("ZoomOutBtn", canvas, {1000, 1800}, {100, 100});
        zoomOut = zoomOutObject->AddComponent<engine::Button>();
        // Starts inactive so that a test can tell whether a panel change got as far as showing it.
        zoomOutObject->SetActive(false);

        view = world.CreateGameObject("FittingRoomController")->AddComponent<FiitingRoomController>();
        view->BEXOTarget = companion;
        view->TargetUI = panel;
        view->BG = background;
        view->ZoomOutBtn = zoomOut;
        // The references are assigned before this first frame, so they are in place when the
        // controller begins to update.
        Frame();
    }

    engine::GameObject* Element(const std::string& name, engine::GameObject* parent, Vector2 at, Vector2 size,
                                int layer = kUiLayer) {
        engine::GameObject* go = world.CreateGameObject(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->setLocalPosition({at.x, at.y, 0});
        go->AddComponent<engine::RectTransform>()->sizeDelta = size;
        go->AddComponent<engine::Image>();
        go->setLayer(layer);
        return go;
    }

    void Frame() { world.Step(kFrame); }
    // Outlasts the 0.2 s panel tween, so end positions can be compared exactly afterwards.
    void Settle() { world.StepSeconds(0.4); }

    // Touch 0 down at the first point, one frame at each further point, lifted at the last.
    void Touch(const std::vector<Vector2>& path) {
        world.Service<engine::Input>().TouchBegin(0, path.front());
        Frame();
        // A path with one point skips this loop and leaves a press and a lift in two successive
        // frames, which is a tap.
        for (size_t i = 1; i < path.size(); ++i) {
            world.Service<engine::Input>().TouchMove(0, path[i]);
            Frame();
        }
        world.Service<engine::Input>().TouchEnd(0, path.back());
        Frame();
    }
    // Returns one point more than the number of frames, because the start is included: 20 steps of
    // 10 from x = 540 give 21 points ending at 740.
    static std::vector<Vector2> Line(Vector2 from, Vector2 step, int frames) {
        std::vector<Vector2> path{from};
        for (int i = 0; i < frames; ++i) path.push_back(path.back() + step);
        return path;
    }

    // Exact comparison works because 352 and -337.5 have exact float values and the tween ends on
    // them. Midway through a tween both helpers return false, so one is not the negation of the
    // other.
    bool PanelShown() const { return panel->anchoredPosition().y == 352; }
    bool PanelHidden() const { return panel->anchoredPosition().y == -337.5f; }

    // Declared before the world, so it is built first and destroyed last and is still there while
    // the world is torn down.
    engine::ScopedLogCapture log;
    engine::World world;
    engine::EventSystem* events = nullptr;
    engine::GameObject* cameraObject = nullptr;
    engine::Camera* camera = nullptr;
    engine::GameObject* companion = nullptr;
    FollowPosition* shadow = nullptr;
    engine::GameObject* background = nullptr;
    engine::GameObject* canvas = nullptr;
    engine::RectTransform* panel = nullptr;
    engine::Button* zoomOut = nullptr;
    FiitingRoomController* view = nullptr;
};

TEST_F(FiitingRoomControllerTest, SmallMovesOfATouchMakeATapThatTogglesThePanelWithoutTurning) {
    // The finger travels 200 pixels in all but only 10 per frame. It still counts as a tap, so the
    // limit applies to a single frame's step and not to the total distance.
    Touch(Line({540, 1500}, {10, 0}, 20));
    EXPECT_FALSE(view->_isShowingUI);
    EXPECT_FLOAT_EQ(Yaw(*companion->transform()), 0);
    EXPECT_TRUE(log->Contains("Screen tapped at position: (740.00, 1500.00)"));
    Settle();
    EXPECT_TRUE(PanelHidden());

    Touch({{300, 1200}});
    EXPECT_TRUE(view->_isShowingUI);
    Settle();
    EXPECT_TRUE(PanelShown());
}

TEST_F(FiitingRoomControllerTest, OneLongHorizontalStepMakesASwipeThatTurnsInEveryLaterFrame) {
    engine::Transform& body = *companion->transform();
    world.Service<engine::Input>().TouchBegin(0, {400, 1500});
    Frame();
    world.Service<engine::Input>().TouchMove(0, {420, 1500});
    Frame();
    // A swipe to the right turns by a negative angle: 20 px × 100 × 1/60 s.
    float expected = -20 * 100 * static_cast<float>(kFrame);
    EXPECT_NEAR(Yaw(body), expected, 1e-3);
    // These steps of 5 pixels are below the tap limit, yet they turn the companion because the
    // first step of 20 already made the touch a swipe. The angle goes from -33.33 by -8.33 per
    // frame to -75.
    for (int i = 1; i <= 5; ++i) {
        world.Service<engine::Input>().TouchMove(0, {420 + 5.0f * static_cast<float>(i), 1500});
        Frame();
        expected -= 5 * 100 * static_cast<float>(kFrame);
        EXPECT_NEAR(Yaw(body), expected, 1e-3) << "frame " << i;
    }
    world.Service<engine::Input>().TouchEnd(0, {445, 1500});
    Frame();
    EXPECT_TRUE(view->_isShowingUI) << "a swipe is no tap";
    EXPECT_FALSE(log->ContainsSubstring("Screen tapped"));
}

TEST_F(FiitingRoomControllerTest, AVerticalDragNeverTurnsTheCompanion) {
    // The finger drifts 30 pixels sideways in all, which would be a turn of -50 degrees if the
    // horizontal part were applied. The angle must stay at zero instead.
    Touch(Line({540, 900}, {3, 40}, 10));
    EXPECT_FLOAT_EQ(Yaw(*companion->transform()), 0);
    EXPECT_TRUE(view->_isShowingUI) << "it moved more than 15 pixels: no tap either";
}

TEST_F(FiitingRoomControllerTest, TouchesOverUiElementsNeitherTurnNorToggle) {
    Touch(Line({200, 250}, {30, 0}, 5));  // swiping over the item panel
    Touch({{600, 300}});                  // tapping it
    EXPECT_FLOAT_EQ(Yaw(*companion->transform()), 0);
    EXPECT_TRUE(view->_isShowingUI);
    EXPECT_FALSE(log->ContainsSubstring("Screen tapped"));

    // Only elements on the "UI" layer count.
    panel->gameObject()->setLayer(0);
    // Three steps of 20 pixels give -60 × 100 / 60 = -100 degrees. A swipe that turned past -180
    // would come back from Yaw as a positive angle, so the distance is kept short.
    Touch(Line({200, 250}, {20, 0}, 3));
    EXPECT_NEAR(Yaw(*companion->transform()), -3 * 20 * 100 * kFrame, 1e-2);
}

TEST_F(FiitingRoomControllerTest, WithoutAnEventSystemTouchesCountAsOffTheUiWithAWarning) {
    // Destroyed at once, so the next touch already finds no event system. That touch lands on the
    // panel's area and still toggles, which shows that nothing counts as UI now.
    world.DestroyImmediate(events->gameObject());
    Touch({{600, 300}});
    EXPECT_FALSE(view->_isShowingUI);
    EXPECT_TRUE(log->Contains("No EventSystem found in the scene."));
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Warning), 2u) << "once for the press, once for the lift";
}

TEST_F(FiitingRoomControllerTest, MouseRightDragTurnsAndLeftClickToggles) {
    world.Service<engine::Input>().SetMousePosition({500, 1000});
    world.Service<engine::Input>().PressMouseButton(1);
    Frame();
    // The drag needs a frame with the button down first, so that there is an earlier position to
    // measure from: 30 pixels then give -50 degrees.
    world.Service<engine::Input>().SetMousePosition({530, 1002});
    Frame();
    EXPECT_NEAR(Yaw(*companion->transform()), -30 * 100 * static_cast<float>(kFrame), 1e-3);
    world.Service<engine::Input>().ReleaseMouseButton(1);
    Frame();
    EXPECT_FALSE(view->isSwiping);
    EXPECT_TRUE(view->_isShowingUI) << "the right button never toggles";

    world.Service<engine::Input>().PressMouseButton(0);
    Frame();
    world.Service<engine::Input>().ReleaseMouseButton(0);
    Frame();
    EXPECT_TRUE(log->Contains("Left mouse button clicked at: (530.00, 1002.00, 0.00)"));
    EXPECT_FALSE(view->_isShowingUI);

    // Over the panel the click is the UI's.
    world.Service<engine::Input>().SetMousePosition({540, 250});
    // The click before left the flag false, so a value that stays false here means there was no
    // toggle.
    world.Service<engine::Input>().PressMouseButton(0);
    Frame();
    EXPECT_FALSE(view->_isShowingUI);
}

TEST_F(FiitingRoomControllerTest, EachPanelStateMovesEverythingToItsPlaceInATwoTenthsTween) {
    struct State {
        const char* name;
        void (FiitingRoomController::*call)();
        float panelY, scale, fov, cameraY, cameraZ, cameraPitch, shadowY;
        bool zoomOutShown;
    };
    // Hidden comes first because the fixture already has the shown state's scale 1, field of view
    // 40 and camera height 0.3. In the other order a value that was never touched would pass.
    const State states[] = {
        {"hidden", &FiitingRoomController::ClosingUI_BEXO, -337.5f, 1.5f, 45, 0.32f, -0.05f, -0.11f, -0.08f,
         true},
        {"shown", &FiitingRoomController::OpenningUI_BEXO, 352, 1, 40, 0.3f, 0, 10, -0.052f, true},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        (view->*s.call)();
        EXPECT_FLOAT_EQ(shadow->TargetY, s.shadowY) << "set at once";
        world.StepFrames(6);  // 0.1 s: half way
        // A panel already within one unit of its goal here would have jumped instead of gliding.
        EXPECT_GT(std::fabs(panel->anchoredPosition().y - s.panelY), 1);
        // Thirteen frames make about 0.217 s, just past the 0.2 s tween, so the exact end values
        // hold from here on.
        world.StepFrames(7);
        EXPECT_FLOAT_EQ(panel->anchoredPosition().y, s.panelY);
        EXPECT_EQ(companion->transform()->localScale(), Vector3(s.scale, s.scale, s.scale));
        EXPECT_FLOAT_EQ(camera->fieldOfView, s.fov);
        EXPECT_FLOAT_EQ(view->animatedValue, s.fov);
        const Vector3 cameraAt = cameraObject->transform()->position();
        EXPECT_NEAR(cameraAt.y, s.cameraY, 1e-5);
        EXPECT_NEAR(cameraAt.z, s.cameraZ, 1e-5);
        // Euler angles may be reported in the range from 0 to 360, where a pitch of -0.11 reads as
        // 359.89; a plain subtraction would then be off by a full turn.
        EXPECT_LT(AngleBetween(cameraObject->transform()->eulerAngles().x, s.cameraPitch), 1e-3);
        EXPECT_FLOAT_EQ(background->transform()->position().y, -1);
        EXPECT_EQ(background->transform()->position().z, 3);
        EXPECT_EQ(zoomOut->gameObject()->activeSelf(), s.zoomOutShown);
    }
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u);
}

TEST_F(FiitingRoomControllerTest, ZoomInOrOutFollowsTheIntendedStateAndNeverTogglesIt) {
    view->Zoom_In_Or_Out();
    Settle();
    EXPECT_TRUE(PanelHidden());
    // The flag is still true after the first call, so the second call hides the panel again
    // instead of bringing it back.
    view->Zoom_In_Or_Out();
    Settle();
    EXPECT_TRUE(PanelHidden());
    EXPECT_TRUE(view->_isShowingUI);

    // Leaves the flag false, and zooming then shows the panel: it moves to the opposite of what
    // the flag says.
    view->Hiding_UI();
    view->Zoom_In_Or_Out();
    Settle();
    EXPECT_TRUE(PanelShown());
    EXPECT_FALSE(view->_isShowingUI);
}

TEST_F(FiitingRoomControllerTest, ResetPageFacesTheCameraAndLeavesThePanelShown) {
    // Turns the companion by 120 × -100 / 60 = -200 degrees, so the reset has to replace an
    // existing turn and not merely add to a zero one.
    Touch(Line({400, 1500}, {40, 0}, 3));
    Touch({{300, 1200}});
    ASSERT_FALSE(view->_isShowingUI);
    Settle();
    ASSERT_TRUE(PanelHidden());

    view->ResetPage();
    Settle();
    EXPECT_TRUE(view->_isShowingUI);
    EXPECT_TRUE(PanelShown());
    float degrees = 0;
    Vector3 axis;
    // Angle and axis are read together, since the angle alone would not show that the turn is
    // about the vertical.
    companion->transform()->rotation().ToAngleAxis(degrees, axis);
    EXPECT_NEAR(degrees, 179.36f, 0.01f);
    EXPECT_NEAR(axis.y, 1, 1e-5);
}

TEST_F(FiitingRoomControllerTest, TestKeysShowAndHideThePanel) {
    // Press and release lie in separate frames, so the controller gets a frame in which the key is
    // down.
    world.Service<engine::Input>().PressKey(engine::KeyCode::E);
    Frame();
    world.Service<engine::Input>().ReleaseKey(engine::KeyCode::E);
    Frame();
    Settle();
    EXPECT_TRUE(PanelHidden());
    world.Service<engine::Input>().PressKey(engine::KeyCode::Q);
    Frame();
    world.Service<engine::Input>().ReleaseKey(engine::KeyCode::Q);
    Frame();
    Settle();
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(view->_isShowingUI) << "the keys leave the intended state alone";
}

TEST_F(FiitingRoomControllerTest, MissingCameraOrCompanionStopsThePanelChangeWithAnError) {
    view->BEXOTarget = nullptr;
    view->OpenningUI_BEXO();
    EXPECT_TRUE(log->Contains("BEXOTarget is null in OpenningUI_BEXO!"));

    view->BEXOTarget = companion;
    // Both steps are needed: the error speaks of an unset CameraMain and of no main camera in the
    // world, so either one left in place would be a camera to use.
    view->CameraMain = nullptr;
    world.DestroyImmediate(cameraObject);
    view->ClosingUI_BEXO();
    Settle();
    EXPECT_TRUE(log->Contains("CameraMain is null and no Main Camera exists!"));
    // The hidden state would have scaled the companion to 1.5 and shown the button. Neither
    // happened, so the camera is checked before these parts of the change begin.
    EXPECT_EQ(companion->transform()->localScale(), Vector3(1, 1, 1));
    EXPECT_FALSE(zoomOut->gameObject()->activeSelf());
}

TEST_F(FiitingRoomControllerTest, AtWakeUpTheFittingRoomsControllerTakesThePlayerAsItsTarget) {
    std::string error;
    // Two controllers share the document and only the first sets _isFittingRoom, so the second
    // shows that the target is not taken without the flag.
    auto doc = engine::SceneDocument::Parse(R"({"scene": "FittingRoom_Scene", "objects": [
        {"name": "BEXO_Holder", "tag": "Player"},
        {"name": "FittingRoomController",
         "components": [{"type": "FiitingRoomController", "fields": {"_isFittingRoom": true}}]},
        {"name": "MainSceneController",
         "components": [{"type": "FiitingRoomController", "fields": {"rotationSpeed": 50}}]}]})",
                                            "FittingRoom_Scene.json", error);
    ASSERT_TRUE(doc) << error;
    // No frame is stepped after this call, so the target must already be assigned while the
    // objects are being created.
    const auto roots = doc->Instantiate(world, nullptr);
    ASSERT_EQ(roots.size(), 3u);
    // The fixture's world already holds another BEXO_Holder, to which no tag was given. The match
    // with roots[0] therefore rests on the Player tag and not on the name.
    EXPECT_EQ(roots[1]->GetComponent<FiitingRoomController>()->BEXOTarget.get(), roots[0]);
    EXPECT_FALSE(roots[2]->GetComponent<FiitingRoomController>()->BEXOTarget);
    EXPECT_FLOAT_EQ(roots[2]->GetComponent<FiitingRoomController>()->rotationSpeed, 50);
}

// ---------------------------------------------------------------------------------------------------------
// Pages, tabs and panels.

class FiitingRoomPages : public FiitingRoomControllerTest {
protected:
    void SetUp() override {
        // Must run first, because it creates the view whose lists are filled below.
        FiitingRoomControllerTest::SetUp();
        basePage = Group("BASE_PAGE");
        accessoriesPage = Group("ACCESSORIES_PAGE");
        view->BASE_PAGE = basePage;
        view->ACCESSORIES_PAGE = accessoriesPage;
        for (int i = 0; i < 3; ++i) {
            view->TabButtons.push_back(Group("TabButton" + std::to_string(i)));
            view->TabWindows.push_back(Group("TabWindow" + std::to_string(i))->gameObject());
            view->TabButtons_Accessories.push_back(Group("AccButton" + std::to_string(i)));
            view->TabWindows_Accessories.push_back(Group("AccWindow" + std::to_string(i))->gameObject());
        }
        // The two scrollers start on different panels, 0 and 2, so a lookup in the wrong one would
        // pick a different tab window.
        view->SSS = Scroller("BaseTabs", 0);
        view->SSS_Accessories = Scroller("AccessoryTabs", 2);
        // Gives the new scrollers their first frame, so that they take up their starting panels
        // before a test begins.
        Frame();
    }

    engine::CanvasGroup* Group(const std::string& name) {
        return world.CreateGameObject(name)->AddComponent<engine::CanvasGroup>();
    }
    // Builds a strip with three panels, as many as there are buttons and windows in each tab list,
    // so the index of the centred panel is also a valid index into those lists.
    engine::PageScroller* Scroller(const std::string& name, int startingPanel) {
        engine::GameObject* go = world.CreateGameObject(name);
        go->AddComponent<engine::RectTransform>()->sizeDelta = {1000, 300};
        engine::GameObject* content = world.CreateGameObject(name + "Content");
        content->transform()->SetParent(go->transform(), false);
        for (int i = 0; i < 3; ++i)
            world.CreateGameObject("Panel")->transform()->SetParent(content->transform(), false);
        auto* scroller = go->AddComponent<engine::PageScroller>();
        scroller->content = content->AddComponent<engine::RectTransform>();
        scroller->startingPanel = startingPanel;
        return scroller;
    }
    static engine::CanvasGroup* GroupOf(const engine::Ref<engine::GameObject>& go) {
        return go->GetComponent<engine::CanvasGroup>();
    }

    engine::CanvasGroup* basePage = nullptr;
    engine::CanvasGroup* accessoriesPage = nullptr;
};

TEST_F(FiitingRoomPages, ChoosingAPageFadesBothOutAndShowsItThreeTenthsLater) {
    view->Showing_ACCESSORIES_SELECTION();
    // Input is cut on both pages at once, before the fade has run, so a page that is on its way
    // out takes no more clicks.
    EXPECT_FALSE(basePage->interactable);
    EXPECT_FALSE(accessoriesPage->interactable);
    // Switched off by hand so that the later checks can see the page change switch it on again;
    // otherwise they would pass without any work being done.
    GroupOf(view->TabWindows_Accessories[2])->interactable = false;
    GroupOf(view->TabWindows_Accessories[2])->blocksRaycasts = false;
    // Just short of the 0.3 s fade: the old page is nearly transparent, at about 0.17 if the fade
    // is linear, but still active.
    world.StepSeconds(0.25);
    EXPECT_TRUE(basePage->gameObject()->activeSelf());
    EXPECT_LT(basePage->alpha, 0.2f);

    // Now 0.35 s after the call, so the fade-out is over and the pages have changed places. The
    // new page takes input while its own fade-in may still be running.
    world.StepSeconds(0.1);
    EXPECT_FALSE(basePage->gameObject()->activeSelf());
    EXPECT_TRUE(accessoriesPage->gameObject()->activeSelf());
    EXPECT_TRUE(accessoriesPage->interactable);
    // The tab window the accessories scroller has centred takes input again.
    EXPECT_TRUE(GroupOf(view->TabWindows_Accessories[2])->interactable);
    EXPECT_TRUE(GroupOf(view->TabWindows_Accessories[2])->blocksRaycasts);
    world.StepSeconds(0.35);
    EXPECT_FLOAT_EQ(accessoriesPage->alpha, 1);

    view->Showing_BASE_SELECTION();
    world.StepSeconds(0.7);
    EXPECT_TRUE(basePage->gameObject()->activeSelf());
    EXPECT_FALSE(accessoriesPage->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(basePage->alpha, 1);
}

TEST_F(FiitingRoomPages, DimmingAndCentringLightOnlyTheCentredTab) {
    // Dims the three buttons to half but fades the windows out fully, and takes input from both.
    view->HalfAlphaButton();
    world.StepSeconds(0.35);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(view->TabButtons[i]->alpha, 0.5f);
        EXPECT_FALSE(view->TabButtons[i]->interactable);
        EXPECT_FLOAT_EQ(GroupOf(view->TabWindows[i])->alpha, 0);
        EXPECT_FALSE(GroupOf(view->TabWindows[i])->blocksRaycasts);
    }

    view->SSS->GoToPanel(1);
    // Gives the scroller time to reach panel 1, because the next call lights whichever tab is
    // centred at that moment.
    world.StepSeconds(0.5);
    // This scroller has no centring callbacks set, so the test makes the call that a swipe would
    // otherwise trigger.
    view->CenterizeButton();
    EXPECT_TRUE(view->TabButtons[1]->interactable);
    world.StepSeconds(0.25);
    EXPECT_FLOAT_EQ(view->TabButtons[1]->alpha, 0.5f) << "the fade waits 0.3 s";
    // Brings the time since the call to 0.65 s, enough for the wait of 0.3 s and the fade after
    // it.
    world.StepSeconds(0.4);
    EXPECT_FLOAT_EQ(view->TabButtons[1]->alpha, 1);
    EXPECT_FLOAT_EQ(GroupOf(view->TabWindows[1])->alpha, 1);
    EXPECT_TRUE(GroupOf(view->TabWindows[1])->blocksRaycasts);
    for (size_t i : {0u, 2u}) {
        EXPECT_FLOAT_EQ(view->TabButtons[i]->alpha, 0.5f);
        EXPECT_FALSE(GroupOf(view->TabWindows[i])->interactable);
    }
    // The accessories page's tabs were never touched.
    EXPECT_FLOAT_EQ(view->TabButtons_Accessories[0]->alpha, 1);
}

TEST_F(FiitingRoomPages, SwipingTheTabStripDimsTheTabsAndLightsTheNewlyCentredOne) {
    // Lies over the same area as the item panel and on the UI layer, so the swipe below belongs to
    // the strip and must not turn the companion.
    engine::GameObject* strip = Element("TabStrip", canvas, {540, 250}, {1000, 300});
    engine::GameObject* content = world.CreateGameObject("TabStripContent");
    content->transform()->SetParent(strip->transform(), false);
    for (int i = 0; i < 3; ++i)
        world.CreateGameObject("Tab")->transform()->SetParent(content->transform(), false);
    auto* scroller = strip->AddComponent<engine::PageScroller>();
    scroller->content = content->AddComponent<engine::RectTransform>();
    // Targets and method names are parallel lists: entry 0 of one belongs to entry 0 of the other.
    // The methods are looked up by text, so renaming one in the controller also means changing it
    // here.
    scroller->onPanelCenteringTargets = {view->gameObject()};
    scroller->onPanelCenteringMethods = {"HalfAlphaButton"};
    scroller->onPanelCenteredTargets = {view->gameObject()};
    scroller->onPanelCenteredMethods = {"CenterizeButton"};
    // The view must hold the scroller being swiped, since CenterizeButton asks this one which tab
    // to light.
    view->SSS = scroller;
    Frame();

    // Drags 200 pixels to the left, from 700 to 500, which is enough to move on from panel 0 to
    // panel 1.
    Touch(Line({700, 250}, {-50, 0}, 4));
    // Short enough to catch the tabs while they dim: the alpha has started to fall and input is
    // already off.
    world.StepSeconds(0.1);
    EXPECT_LT(view->TabButtons[0]->alpha, 1);
    EXPECT_FALSE(view->TabButtons[0]->interactable);
    // Leaves room for the scroller to settle and for the delayed fade that follows the centring.
    world.StepSeconds(1);
    EXPECT_EQ(scroller->CenteredPanel(), 1);
    EXPECT_FLOAT_EQ(view->TabButtons[1]->alpha, 1);
    EXPECT_TRUE(GroupOf(view->TabWindows[1])->interactable);
    EXPECT_FLOAT_EQ(view->TabButtons[0]->alpha, 0.5f);
    EXPECT_FLOAT_EQ(view->TabButtons[2]->alpha, 0.5f);
    EXPECT_FLOAT_EQ(Yaw(*companion->transform()), 0) << "the strip is UI: the companion stays put";
}

TEST_F(FiitingRoomPages, SwitchTabShowsOneWindowAndConfirmationPanelsClose) {
    view->SwitchTab(2);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(view->TabWindows[i]->activeSelf(), i == 2) << i;
    // An index past the end matches none of the three windows, so they are all hidden and no error
    // is raised.
    view->SwitchTab(9);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(view->TabWindows[i]->activeSelf()) << i;

    view->ConfirmationPanels = {world.CreateGameObject("Confirm_Tomato"),
                                world.CreateGameObject("Confirm_Cat")};
    view->CloseConfirmationPanel();
    for (const auto& p : view->ConfirmationPanels) EXPECT_FALSE(p->activeSelf());
}

}  // namespace
