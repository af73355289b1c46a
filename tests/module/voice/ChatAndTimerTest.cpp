/*
 * Exercises the chat bars, the countdown timer with its speech bubble, and the chat log panel,
 * without loading a scene. Each test builds its few objects in a private world, wires them through
 * public fields, steps simulated time and then reads the results back. The manager and the timer
 * sit on inactive objects while they are wired, so activation comes only after their references
 * are set. Frames have to be stepped before queued messages, the timer's end or a tween can be
 * observed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/RectTransform.h"
#include "module/voice/AudioFeedback.h"
#include "module/voice/ChatListObject.h"
#include "module/voice/ChatLogController.h"
#include "module/voice/ChatManager.h"
#include "module/voice/ChatSystem.h"
#include "module/voice/TimerFunction.h"

namespace {

using engine::GameObject;

// Hands back the new object so that a call can go straight on to AddComponent and store the
// component in a field.
GameObject* Child(engine::World& world, GameObject* parent, const char* name) {
    GameObject* go = world.CreateGameObject(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

class ChatManagerTest : public ::testing::Test {
protected:
    // Builds one complete bar by hand, with every reference the tests read back, and then the
    // manager that uses it as its template.
    ChatManagerTest() {
        GameObject* content = world.CreateGameObject("Content");
        content->AddComponent<engine::RectTransform>()->sizeDelta = {300, 480};
        GameObject* bar = world.CreateGameObject("ChatBar");
        bar->AddComponent<engine::RectTransform>()->sizeDelta = {200, 40};
        auto* item = bar->AddComponent<ChatListObject>();
        item->parentText = Child(world, bar, "Parent")->AddComponent<engine::Text>();
        GameObject* image = Child(world, bar, "Bar");
        image->AddComponent<engine::RectTransform>();
        item->chatbarImage = image->AddComponent<engine::Image>();
        GameObject* child = Child(world, bar, "Child");
        child->AddComponent<engine::RectTransform>();
        item->childText = child->AddComponent<engine::Text>();
        GameObject* holder = Child(world, bar, "AvatarHolder");
        holder->AddComponent<engine::RectTransform>();
        item->userImage = Child(world, holder, "Avatar")->AddComponent<engine::Image>();
        item->CharName = Child(world, bar, "Name")->AddComponent<engine::Text>();
        // The template stays switched off and outside the content object, so it never counts as a
        // message.
        bar->SetActive(false);

        GameObject* host = world.CreateGameObject("ChatManager");
        host->SetActive(false);
        manager = host->AddComponent<ChatManager>();
        manager->content = content->transform();
        manager->chatBarTemplate = bar;
        manager->fontSize = 20;
        manager->user1ImageColor = {1, 0, 0, 1};
        manager->user2ImageColor = {0, 0, 1, 1};
        // Activation is last because the manager must find its content, template, font size and
        // colours already set.
        host->SetActive(true);
    }
    // Follows the order of the content's children; the tests rely on new bars being appended, so
    // back() is the latest message.
    std::vector<ChatListObject*> Bars() {
        std::vector<ChatListObject*> out;
        for (engine::Transform* t : manager->content->children())
            out.push_back(t->gameObject()->GetComponent<ChatListObject>());
        return out;
    }
    engine::World world;
    ChatManager* manager = nullptr;
};

TEST_F(ChatManagerTest, GreetingsAreStyledBySpeakerAndTheSecondIsAUserLine) {
    world.StepFrames(2);
    const auto bars = Bars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->childText->text, "Hello, this is BEXO!");
    EXPECT_EQ(bars[0]->CharName->text, "BEXO");
    EXPECT_EQ(bars[0]->CharName->color, (engine::Color{0, 1, 1, 1}));
    // The speaker's red, green and blue are kept but alpha drops to 0: {1, 0, 0, 1} becomes {1, 0,
    // 0, 0}.
    EXPECT_EQ(bars[0]->chatbarImage->color, (engine::Color{1, 0, 0, 0}));
    // The parent text is two points larger than the configured size, 20 + 2, while the child text
    // uses 20 as it is.
    EXPECT_EQ(bars[0]->parentText->fontSize, 22);
    EXPECT_EQ(bars[0]->childText->fontSize, 20);
    EXPECT_EQ(bars[1]->CharName->text, "Admin");
    EXPECT_EQ(bars[1]->chatbarImage->color, (engine::Color{0, 0, 1, 0}));
    EXPECT_TRUE(bars[1]->userImage->enabled());  // the last bar was BEXO's
    EXPECT_FLOAT_EQ(bars[1]->chatbarImage->gameObject()->GetComponent<engine::RectTransform>()->sizeDelta.x,
                    205);
    EXPECT_FLOAT_EQ(
        bars[1]->chatbarImage->gameObject()->GetComponent<engine::RectTransform>()->anchoredPosition().x, -3);
    // The speaker is remembered as the text of its code, "1" for Admin, and shown entries have
    // left the queue.
    EXPECT_EQ(manager->lastUser, "1");
    EXPECT_TRUE(manager->chatData.empty());
}

TEST_F(ChatManagerTest, TextAfterATildeIsCutAndOnlyZeroOrOneStyleTheBar) {
    world.StepFrames(2);
    struct Case {
        std::string entry;
        std::string shown;
        std::string name;
    };
    // The first field is the message and the second the speaker. In "a~b~1" the speaker field is
    // "b", so no name is set; in "x~1~0" it is "1", giving Admin, and the trailing 0 is ignored.
    for (const Case& c :
         {Case{"see you~0", "see you", "BEXO"}, Case{"a~b~1", "a", ""}, Case{"x~1~0", "x", "Admin"}}) {
        manager->chatData = {c.entry};
        manager->ShowUserMsg();
        world.StepFrames(1);
        const auto bars = Bars();
        EXPECT_EQ(bars.back()->childText->text, c.shown) << c.entry;
        EXPECT_EQ(bars.back()->CharName->text, c.name) << c.entry;
    }
    // A server message carries no speaker code here and still has to appear as BEXO's.
    manager->ReceivedMsgFromServer("Hello from srver");
    world.StepFrames(1);
    EXPECT_EQ(Bars().back()->CharName->text, "BEXO");
}

TEST(TimerFunction, TimeTextIsTwoDigitsPerField) {
    EXPECT_EQ(TimerFunction::FormatTime(3600 + 2 * 60 + 5), "01:02:05");
    // Fractions are cut, not rounded: 59.9 stays at 59 seconds and does not roll over to a minute.
    EXPECT_EQ(TimerFunction::FormatTime(59.9f), "00:00:59");
    EXPECT_EQ(TimerFunction::FormatTime(0), "00:00:00");
    EXPECT_EQ(TimerFunction::FormatTime(36000), "10:00:00");
    // A frame can overshoot the end slightly, so a small negative rest must print as zero without
    // a minus sign.
    EXPECT_EQ(TimerFunction::FormatTime(-0.5f), "00:00:00");
}

TEST(TimerFunction, StartingAtZeroEndsInTheFirstFrameWithABeepAndFreesTheBubbleOnReset) {
    engine::ScopedLogCapture log;
    engine::World world;
    GameObject* bubble = world.CreateGameObject("Bubble");
    Child(world, bubble, "BG")->AddComponent<engine::SpriteRenderer>();
    Child(world, bubble, "Text")->AddComponent<engine::TextMesh>();
    auto* chat = bubble->AddComponent<ChatSystem>();
    GameObject* timerObject = world.CreateGameObject("Timer");
    timerObject->SetActive(false);
    auto* source = timerObject->AddComponent<engine::AudioSource>();
    auto* feedback = timerObject->AddComponent<AudioFeedback>();
    // The local variable holds the clip and the component gets its pointer, so the local has to
    // live as long as frames are stepped.
    auto beep = engine::AudioClip::Create("beep", 100, 1, 100);
    feedback->_beepClip = beep.get();
    auto* timer = timerObject->AddComponent<TimerFunction>();
    timer->_chatSystem = chat;
    timerObject->SetActive(true);
    world.StepFrames(1);

    // No duration was set, so the next frame ends the run; the bubble is claimed at once, before
    // that frame.
    timer->StartTimer();
    EXPECT_TRUE(chat->_isStopTimer);
    world.StepFrames(1);
    EXPECT_TRUE(log->Contains("Timer finished."));
    EXPECT_TRUE(log->Contains("Timer: 00:00:00"));
    EXPECT_FALSE(timer->isRunning);
    EXPECT_TRUE(source->isPlaying());  // the beep
    chat->Setup("refused while the timer owns the bubble");
    EXPECT_EQ(chat->_bubbleText->text, "00:00:00");

    timer->ResetTimer();
    EXPECT_FALSE(chat->_isStopTimer);
    chat->Setup("Hi!");
    EXPECT_EQ(chat->_bubbleText->text, "Hi!");
    EXPECT_FLOAT_EQ(chat->BGSpriteRenderer->size.x, chat->_bubbleText->renderedSize().x + 5);
    // The 4.5 s cover the 4 s of display and shrinking with half a second to spare.
    world.StepSeconds(4.5, 0.1);  // 3 s, then a 1 s shrink
    EXPECT_EQ(chat->_bubbleText->text, "");
    EXPECT_NEAR(bubble->transform()->localScale().x, 0.0f, 1e-4f);

    timer->SetCustomTimer(1.0f);
    world.StepSeconds(0.5, 0.1);
    EXPECT_TRUE(timer->isRunning);
    // About half a second remains, which prints as zero although the timer still runs.
    EXPECT_EQ(chat->_bubbleText->text, "00:00:00");
    // Brings the total to 1.1 s, past the 1 s duration. The log was never cleared, so the count
    // includes the first run.
    world.StepSeconds(0.6, 0.1);
    EXPECT_FALSE(timer->isRunning);
    EXPECT_EQ(log->Count("Timer finished."), 2u);
}

TEST(ChatLogController, PanelOpensAndClosesAndIgnoresRequestsWhileMoving) {
    engine::World world;
    GameObject* panel = world.CreateGameObject("ChatLogPanel");
    // A closed panel is one scaled to zero, which matches the controller's initial state.
    panel->transform()->setLocalScale(engine::Vector3::Zero());
    auto* c = world.CreateGameObject("Log")->AddComponent<ChatLogController>();
    c->ChatLogPanel = panel;
    c->OpenOrClosePanel();
    // The flag flips on the request, not when the tween ends.
    EXPECT_TRUE(c->_isOpen);
    world.StepSeconds(0.5, 0.1);
    c->OpenOrClosePanel();  // still tweening
    EXPECT_TRUE(c->_isOpen);
    // Makes 1.2 s since opening, enough for the tween to finish and the next request to be
    // accepted.
    world.StepSeconds(0.7, 0.1);
    EXPECT_NEAR(panel->transform()->localScale().x, 1.0f, 1e-4f);
    c->OpenOrClosePanel();
    EXPECT_FALSE(c->_isOpen);
    world.StepSeconds(1.2, 0.1);
    EXPECT_NEAR(panel->transform()->localScale().x, 0.0f, 1e-4f);
}

}  // namespace
