// The main scene's chat transcript panel in the shipped content: it ships closed, at scale 0, with its
// images taking raycasts like any other panel's.
#include <string>

#include "e2e/ShippedModule.h"
#include "engine/platform/Screen.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "module/voice/ChatLogController.h"

namespace {

using engine::Vector2;
using engine::Vector3;

class ShippedChatLog : public shipped::ShippedModule {
protected:
    static Vector2 Centre() {
        return {static_cast<float>(engine::Screen::Width()) / 2,
                static_cast<float>(engine::Screen::Height()) / 2};
    }
    void Tap(Vector2 at) {
        script.Tap(at).WaitFrames(2);
        Frames(30);
    }
    std::size_t Pokes() { return log->Count("[PlayerTouchHandler] Poke detected!"); }
    // Opens or closes the panel and waits out its tween.
    bool Toggle(engine::GameObject& panel, const Vector3& scale) {
        world().Find("ChatLog")->GetComponent<ChatLogController>()->OpenOrClosePanel();
        return RunUntil(
            [&] {
                return !engine::tween::IsTweening(*panel.transform()) &&
                       panel.transform()->localScale() == scale;
            },
            600);
    }
};

// Closed, the panel takes no tap: the companion under it is poked and the menu buttons elsewhere answer.
// Open, it takes the taps on it; closed again, they reach the companion once more.
TEST_F(ShippedChatLog, TheClosedPanelTakesNoTapAndTheOpenOneTakesThoseOnIt) {
    StartModule();
    engine::GameObject* panel = world().Find("ChatLog/ChatLogPanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->transform()->localScale(), Vector3::Zero());
    ASSERT_TRUE(panel->GetComponent<engine::Image>()->raycastTarget);
    auto* events = world().FindObjectOfType<engine::EventSystem>();
    ASSERT_NE(events, nullptr);
    log->Clear();

    EXPECT_FALSE(events->IsPointerOverGameObject(Centre()));
    Tap(Centre());
    EXPECT_EQ(Pokes(), 1u);
    Tap({980, 1800});  // "Sound"
    EXPECT_NE(world().Find("MenuCanvas/SettingsPanel"), nullptr);
    Tap({930, 1450});  // its close button
    EXPECT_EQ(world().Find("MenuCanvas/SettingsPanel"), nullptr);

    ASSERT_TRUE(Toggle(*panel, Vector3::One()));
    ASSERT_FALSE(events->RaycastAll(Centre()).empty());
    EXPECT_EQ(events->RaycastAll(Centre()).front(), panel);
    Tap(Centre());
    EXPECT_EQ(Pokes(), 1u) << "the open panel takes the tap";

    ASSERT_TRUE(Toggle(*panel, Vector3::Zero()));
    EXPECT_FALSE(events->IsPointerOverGameObject(Centre()));
    Tap(Centre());
    EXPECT_EQ(Pokes(), 2u);
}

}  // namespace
