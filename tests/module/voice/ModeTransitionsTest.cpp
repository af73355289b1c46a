// The three modes driven by the host app's navigation messages: which flags, cameras and components each
// mode has, and the requests the transition table refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "module/interaction/CameraTilt.h"
#include "module/interaction/CharacterMovementController.h"
#include "module/interaction/PlayerController.h"
#include "module/interaction/PlayerTouchHandler.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/voice/ModesFixture.h"

namespace {

using modes_test::ModesFixture;

// A snapshot of one mode, compared as a whole by the defaulted equality. The constants below and
// State fill it by position, so a new or moved field must be changed in those places too.
struct ModeState {
    bool isLobby, isChat;
    bool modelCamera, mainCamera, freeLookCamera;                // active
    bool tilt, touchHandler, lobbyController, movement, player;  // enabled
    bool operator==(const ModeState&) const = default;
};

// GoogleTest uses this operator to print both sides of a failed comparison, which shows which flag
// differs.
std::ostream& operator<<(std::ostream& out, const ModeState& s) {
    return out << "{lobby " << s.isLobby << ", chat " << s.isChat << " | model " << s.modelCamera << ", main "
               << s.mainCamera << ", freeLook " << s.freeLookCamera << " | tilt " << s.tilt << ", touch "
               << s.touchHandler << ", lobbyController " << s.lobbyController << ", movement " << s.movement
               << ", player " << s.player << "}";
}

// In field order: the lobby flag, the model camera, then tilt, touch handler and lobby controller
// on.
constexpr ModeState kLobby{true, false, true, false, false, true, true, true, false, false};
constexpr ModeState kIsland{false, false, false, true, true, false, false, false, true, true};
// Chat shows the main camera as the island does, but keeps the lobby's touch handler and
// controller enabled and turns the tilt off.
constexpr ModeState kChat{false, true, false, true, false, false, true, true, false, false};

class ModeTransitions : public ModesFixture {
protected:
    // Each component lookup is dereferenced unchecked, so a scene with the companion and the main
    // controller must be loaded first.
    ModeState State() {
        return {DeafultModeController::_isLobby,
                ChatModeController::_isChat,
                Active("BEXO_v4(Clone)/ModelCamera"),
                Active("BEXO_v4(Clone)/MainCamera"),
                Active("BEXO_v4(Clone)/FreeLookCamera"),
                Get<CameraTilt>("BEXO_v4(Clone)/ModelCamera")->enabled(),
                Get<PlayerTouchHandler>("BEXO_v4(Clone)")->enabled(),
                Get<DeafultModeController>("MainController")->enabled(),
                Get<CharacterMovementController>("MainController")->enabled(),
                Get<PlayerController>("BEXO_v4(Clone)")->enabled()};
    }
};

TEST_F(ModeTransitions, ChatLobbyIslandLobbyMoveFlagsCamerasAndComponents) {
    LoadMainScene();
    EXPECT_EQ(State(), kLobby);

    Navigate("chat");
    EXPECT_EQ(State(), kChat);
    // A second look after half a second shows that nothing changes the flags or components once
    // chat has been entered.
    StepSeconds(0.5);
    EXPECT_EQ(State(), kChat);

    Navigate("lobby");
    EXPECT_EQ(State(), kChat) << "the 0.3 s return to the lobby camera is still chat";
    EXPECT_TRUE(Active("BEXO_v4(Clone)/BEXO_Holder/Walk.001/sahdow"));
    // Slightly longer than the 0.3 s camera return, so the exit has ended whichever frame it
    // finishes on.
    StepSeconds(0.35);
    EXPECT_EQ(State(), kLobby);

    Navigate("island");
    EXPECT_EQ(State(), kIsland);
    EXPECT_TRUE(Get<CharacterMovementController>("MainController")->isJoyStick);
    StepSeconds(0.6);

    Navigate("lobby");
    // Leaving the island takes effect within the single frame that Navigate steps, unlike leaving
    // chat, which has to wait for its camera.
    EXPECT_EQ(State(), kLobby);
    EXPECT_FALSE(Get<CharacterMovementController>("MainController")->isJoyStick);
}

// Starting points for a request. The last one is the short span in which the lobby has been asked
// for but the chat flag is still set.
enum class From { Lobby, Island, Chat, LeavingChat };

struct RefusalCase {
    const char* name;
    From from;
    const char* request;
    ModeState right;    // one frame after the request
    ModeState settled;  // half a second later
};

class ModeRequests : public ModeTransitions, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Brings a freshly loaded scene, which is already in the lobby, to the starting point by the
    // same messages the host app sends.
    void GoTo(From from) {
        switch (from) {
            case From::Lobby:
                break;
            case From::Island:
                Navigate("island");
                break;
            case From::Chat:
                Navigate("chat");
                StepSeconds(0.5);
                break;
            case From::LeavingChat:
                Navigate("chat");
                StepSeconds(0.5);
                Navigate("lobby");
                // Stops about 0.1 s into the 0.3 s exit, so the request under test arrives while
                // the camera is still returning.
                StepSeconds(0.1);
                break;
        }
    }
};

TEST_P(ModeRequests, FollowTheTransitionTable) {
    const RefusalCase& c = GetParam();
    LoadMainScene();
    GoTo(c.from);
    Navigate(c.request);
    EXPECT_EQ(State(), c.right);
    // Long enough for a pending exit to end. A request refused while leaving chat therefore reads
    // chat at first and lobby here, because the refusal does not cancel the exit.
    StepSeconds(0.5);
    EXPECT_EQ(State(), c.settled);
}

// Each row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeRequests,
    ::testing::Values(RefusalCase{"LobbyToLobbyIsNoChange", From::Lobby, "lobby", kLobby, kLobby},
                      RefusalCase{"IslandToChatIsRefused", From::Island, "chat", kIsland, kIsland},
                      RefusalCase{"IslandToIslandIsNoChange", From::Island, "island", kIsland, kIsland},
                      RefusalCase{"ChatToChatIsNoChange", From::Chat, "chat", kChat, kChat},
                      RefusalCase{"ChatToIslandIsRefused", From::Chat, "island", kChat, kChat},
                      RefusalCase{"LeavingChatRefusesChat", From::LeavingChat, "chat", kChat, kLobby},
                      RefusalCase{"LeavingChatRefusesIsland", From::LeavingChat, "island", kChat, kLobby},
                      RefusalCase{"LeavingChatAgainStartsAnotherExit", From::LeavingChat, "lobby", kChat,
                                  kLobby}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
