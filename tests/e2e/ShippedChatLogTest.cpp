// The main scene's chat transcript panel in the shipped content: it ships closed, at scale 0, with its
// images taking raycasts like any other panel's; closed it draws nothing, open it lists its bars top-down.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/ShippedModule.h"
#include "engine/platform/Screen.h"
#include "engine/render/RenderImage.h"
#include "engine/render/SceneRenderer.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "module/voice/ChatLogController.h"
#include "module/voice/ChatManager.h"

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

// The pixels the chat log adds to a picture of the lobby: those that change when it is left out.
int ChatLogPixels(engine::World& world, const engine::GameObject* chatLog) {
    auto& renderer = world.Service<engine::SceneRenderer>();
    const auto with = renderer.Capture({270, 480, true, {}});
    const auto without = renderer.Capture({270, 480, true, {chatLog}});
    EXPECT_TRUE(with && without);
    if (!with || !without) return -1;
    int changed = 0;
    for (size_t i = 0; i < with->pixels.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(with->pixels[i + c] - without->pixels[i + c]));
        changed += worst > 24 ? 1 : 0;
    }
    return changed;
}

// Closed, the panel's messages draw nothing (they used to pile up in the middle of the screen); open,
// its bars are drawn and stacked top-down in the order they came, none over another, inside the panel.
TEST_F(ShippedChatLog, TheClosedPanelDrawsNoMessageAndTheOpenOneListsThemTopDown) {
    StartModule();
    engine::World probe;
    if (!probe.Service<engine::SceneRenderer>().Available()) GTEST_SKIP() << "no EGL display on this machine";
    engine::GameObject* chatLog = world().Find("ChatLog");
    engine::GameObject* panel = world().Find("ChatLog/ChatLogPanel");
    engine::Transform* content = world().Find("ChatLog/ChatLogPanel/Content")->transform();
    ASSERT_NE(panel, nullptr);
    chatLog->GetComponent<ChatManager>()->ReceivedMsgFromServer("I heard you speak for 2.0 seconds");
    ASSERT_TRUE(RunUntil([&] { return content->childCount() == 3; }));
    Frames(5);
    const auto shown = [&](size_t i) {
        engine::GameObject* bar = content->GetChild(i)->gameObject();
        const auto* text = bar->transform()->Find("Message")->GetComponent<engine::Text>();
        return text && !text->text.empty();
    };
    ASSERT_TRUE(RunUntil([&] { return shown(0) && shown(1) && shown(2); }));
    EXPECT_EQ(ChatLogPixels(world(), chatLog), 0) << "the closed panel draws its messages";

    ASSERT_TRUE(Toggle(*panel, Vector3::One()));
    Frames(2);
    EXPECT_GT(ChatLogPixels(world(), chatLog), 1000);
    const auto panelCorners = panel->GetComponent<engine::RectTransform>()->GetWorldCorners();
    float above = panelCorners[1].y;
    for (size_t i = 0; i < content->childCount(); ++i) {
        SCOPED_TRACE(i);
        const auto bar =
            content->GetChild(i)->gameObject()->GetComponent<engine::RectTransform>()->GetWorldCorners();
        EXPECT_LT(bar[1].y, above) << "below the panel's top and the bar before";
        EXPECT_GE(bar[0].y, panelCorners[0].y) << "above the panel's bottom";
        EXPECT_GE(bar[0].x, panelCorners[0].x);
        EXPECT_LE(bar[3].x, panelCorners[3].x);
        above = bar[0].y;
    }

    ASSERT_TRUE(Toggle(*panel, Vector3::Zero()));
    EXPECT_EQ(ChatLogPixels(world(), chatLog), 0) << "closed again";
}

}  // namespace
