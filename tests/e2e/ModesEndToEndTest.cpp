// The modes and the lobby's touches on the embedded content, headless: "chat", "lobby", "island", "lobby"
// through the host entry, and scripted taps on the companion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "module/interaction/CharacterMovementController.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Drives the embedded module as a host and a finger would: Navigate sends a mode message through
// the host entry, and taps queued in script reach the input as Frames advances. The outcome is
// read from the static mode flags, from the active state of the companion's children, from the
// animator and from the captured log. SetUp must set the flags before it creates the Companion.
class ModesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        root = embedded::FreshRoot("companion-modes");
        // The mode flags are process-wide; another test in this binary may have left them elsewhere.
        DeafultModeController::_isLobby = true;
        ChatModeController::_isChat = false;
        companion::CompanionOptions o = embedded::Options(root);
        c = std::make_unique<companion::Companion>(std::move(o));
        // Loading is stepped through Frames too, so the script's clock runs along with the
        // module's from the first tick.
        ASSERT_TRUE(embedded::RunUntilLoaded(log, [&] { Frames(1); }));
        Frames(60);  // the companion is spawned and wired
        bexo = c->world().Find("BEXO_v4(Clone)");
        ASSERT_NE(bexo, nullptr);
    }
    void TearDown() override {
        c.reset();
        fs::remove_all(root);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The script moves first, so a touch due in this frame is in the input when Tick reads
            // it.
            script.Advance(c->world().Service<engine::Input>(), 1.0f / 60);
            c->Tick();
        }
    }
    void Navigate(const std::string& target) {
        // The target is pasted into the JSON as it stands, so it must need no escaping.
        c->Send("GameManager", "GetDataFromReact",
                R"({"message_type":"navigation","target":")" + target + "\"}");
        Frames(60);  // every transition's tweens end within a second
    }
    bool Active(const char* child) const {
        // Reads the child's own flag, whatever its parents' state. The path must exist, because
        // the result of Find is used unchecked.
        return bexo->transform()->Find(child)->gameObject()->activeSelf();
    }

    engine::ScopedLogCapture log;
    engine::ScriptedInput script;
    fs::path root;
    std::unique_ptr<companion::Companion> c;
    GameObject* bexo = nullptr;
};

TEST_F(ModesEndToEnd, ChatLobbyIslandLobbyFollowTheTransitionTable) {
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_TRUE(Active("ModelCamera"));

    Navigate("chat");
    EXPECT_TRUE(ChatModeController::_isChat);
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_TRUE(Active("MainCamera"));
    EXPECT_TRUE(Active("ZoomedLight"));

    Navigate("island");  // refused: the island is reached from the lobby only
    EXPECT_TRUE(ChatModeController::_isChat);
    // A refused message must leave both sides alone: the chat flag stays set and the island's
    // camera stays off.
    EXPECT_FALSE(Active("FreeLookCamera"));

    Navigate("lobby");
    EXPECT_FALSE(ChatModeController::_isChat);
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_FALSE(Active("ZoomedLight"));

    Navigate("island");
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_TRUE(Active("FreeLookCamera"));
    EXPECT_TRUE(Active("MainCamera"));
    // Fetched once and used again after the return to the lobby, where the same component is
    // expected to be disabled.
    auto* movement = c->world().Find("MainController")->GetComponent<CharacterMovementController>();
    ASSERT_NE(movement, nullptr);
    EXPECT_TRUE(movement->enabled());

    Navigate("chat");  // refused outside the lobby
    EXPECT_FALSE(ChatModeController::_isChat);

    Navigate("lobby");
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_FALSE(Active("FreeLookCamera"));
    EXPECT_FALSE(movement->enabled());
}

TEST_F(ModesEndToEnd, TapsOnTheCompanionGiveFivePokesThenAnger) {
    // The middle of the screen, where the lobby shows the companion; 1080 by 1920 gives (540,
    // 960).
    const engine::Vector2 centre{static_cast<float>(engine::Screen::Width()) / 2,
                                 static_cast<float>(engine::Screen::Height()) / 2};
    auto* animator = bexo->transform()->Find("BEXO_Holder")->gameObject()->GetComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    for (int tap = 1; tap <= 6; ++tap) {
        script.Tap(centre);
        // At 60 frames a second, 150 frames are 2.5 s. After the sixth tap just 10 frames pass,
        // about 0.17 s, so that the animator is read while the angry state is still playing.
        Frames(tap < 6 ? 150 : 10);  // each poke reaction plays out before the next tap
    }
    size_t hits = 0;
    for (const auto& line : log->Texts())
        hits += line.rfind("Hit object: ", 0) == 0 && line.find("(Tag: Player)") != std::string::npos;
    EXPECT_EQ(hits, 6u);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Angry"));
}

}  // namespace
