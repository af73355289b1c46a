// The lobby's rub and anger reactions on the shipped companion, cut short by every road out of them: each
// road re-arms the gesture, as the reaction's own end would.
#include <functional>

#include "e2e/ShippedModule.h"
#include "engine/anim/Animator.h"
#include "engine/platform/Screen.h"
#include "module/voice/DeafultModeController.h"

namespace {

class ShippedReactions : public shipped::ShippedModule {
protected:
    void SetUp() override {
        ShippedModule::SetUp();
        StartModule();
        mode = world().Find("MainController")->GetComponent<DeafultModeController>();
        ASSERT_NE(mode, nullptr);
    }
    static engine::Vector2 Centre() {
        return {static_cast<float>(engine::Screen::Width()) / 2,
                static_cast<float>(engine::Screen::Height()) / 2};
    }
    engine::Animator* Body() {
        engine::GameObject* bexo = CompanionIn("MainScene");
        return bexo->transform()->Find("BEXO_Holder")->gameObject()->GetComponent<engine::Animator>();
    }
    bool BodyShows(const char* state) { return Body()->GetCurrentAnimatorStateInfo(0).IsName(state); }
    void Play() {
        while (!script.Idle()) Frames(1);
    }
    // A slow stroke across the companion: a rub once 1.5 s and 50 pixels have passed.
    void Rub() {
        script.Drag(Centre(), Centre() + engine::Vector2{60, 0}, 2.0f);
        Play();
    }
    void Poke() {
        script.Tap(Centre());
        Play();
    }
    void BackToTheLobby() {
        ASSERT_TRUE(RunUntil([&] { return ShowsScene("MainScene") && DeafultModeController::_isLobby; }));
        Frames(90);  // the transitions' tweens and the poke reaction play out
    }

    DeafultModeController* mode = nullptr;
};

struct Road {
    const char* name;
    std::function<void()> leave;
};

TEST_F(ShippedReactions, ARubCutShortByAnyRoadCanBeRubbedAgain) {
    const std::vector<Road> roads = {
        {"a poke", [this] { Poke(); }},
        {"chat and back",
         [this] {
             Navigate("chat");
             Frames(30);
             Navigate("lobby");
         }},
        {"the fitting room and back",
         [this] {
             Navigate("shop");
             ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
             Frames(30);
             Navigate("lobby");
         }},
    };
    size_t rubs = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Rub();
        ASSERT_EQ(log->Count("HandleRub CALLED"), ++rubs);
        ASSERT_TRUE(BodyShows("Bashful"));
        road.leave();
        BackToTheLobby();
        EXPECT_FALSE(mode->_isExcited);
    }
    Rub();
    EXPECT_EQ(log->Count("HandleRub CALLED"), ++rubs);
}

TEST_F(ShippedReactions, AnAngerCutShortStartsTheCountAfresh) {
    for (int poke = 1; poke <= 6; ++poke) {
        Poke();
        Frames(poke < 6 ? 90 : 10);  // each poke reaction plays out before the next tap
    }
    ASSERT_TRUE(BodyShows("Angry"));
    ASSERT_TRUE(mode->_isEmoting);

    Navigate("chat");  // the jump takes over from the anger
    Frames(30);
    Navigate("lobby");
    BackToTheLobby();
    EXPECT_FALSE(mode->_isEmoting);
    EXPECT_EQ(mode->PokeAmount, 0);

    Poke();
    Frames(10);
    EXPECT_EQ(mode->PokeAmount, 1);
    EXPECT_FALSE(BodyShows("Angry"));
}

}  // namespace
