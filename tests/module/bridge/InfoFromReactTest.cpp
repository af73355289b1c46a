/*
 * Tests how host messages and test keys are routed to the scene, and what happens when the message
 * or the scene objects are unusable. The table-driven suites pass their rows to the fixture's
 * check methods; the other tests send a message through Host or the world's queue, or press keys
 * through Input and Step. Results are read from the effects list, the captured log, the request
 * count and the static user values. Effects can come later than their message, so tests call
 * Settle before comparing them, and Rebase before a measurement that must not include earlier
 * set-up.
 */
#include "module/bridge/InfoFromReact.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "module/bridge/HostBridgeFixture.h"
#include "module/scenes/SceneController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"

namespace bridge_testing {
namespace {

using engine::KeyCode;

// googletest creates a new fixture object for each row, so rows do not share fixture members.
class NavigationRouting : public HostBridgeFixture, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationRouting, HasExactlyTheExpectedEffects) {
    CheckNavigationCase(GetParam());
}

// The row's name becomes the suffix, as in
// InfoFromReact/NavigationRouting.HasExactlyTheExpectedEffects/ChatEntersChatModeInMainScene. Two
// rows with the same name would stop the suite from registering.
INSTANTIATE_TEST_SUITE_P(InfoFromReact, NavigationRouting, ::testing::ValuesIn(NavigationCases()),
                         [](const auto& info) { return info.param.name; });

class UserDataRouting : public HostBridgeFixture, public ::testing::WithParamInterface<UserDataCase> {};

TEST_P(UserDataRouting, StoresTheValuesAndRequestsTheEquippedItem) {
    CheckUserDataCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(InfoFromReact, UserDataRouting, ::testing::ValuesIn(UserDataCases()),
                         [](const auto& info) { return info.param.name; });

using InfoFromReactTest = HostBridgeFixture;

// Texts a host (or an attacker) may send that are not messages at all.
struct BadText {
    // Shown in the trace only, so it may hold spaces and punctuation that a test name could not.
    const char* name;
    std::string text;
    // Selects the expected error. Such a text parses without complaint, so there is no parser
    // error to compare with and a fixed text is expected instead.
    bool notAnObject = false;  // valid JSON, but not an object
};

// Several rows wrap or cut a shop message that would be valid by itself, so code acting on a
// partly read text could betray itself by an effect.
std::vector<BadText> BadTexts() {
    // Left open on purpose: the huge row adds 1,048,576 letters and the closing quote and brace.
    // The result is well-formed JSON, so only a limit can refuse it, not a syntax error.
    const std::string valid =
        R"({"message_type":"user_data","user":{"user_token":"t"},"target":"shop","pad":")";
    // The UTF-8 row is an ordinary literal because a raw string would keep \xff as four plain
    // characters; the escape \xfe ends at the "o", which is no hex digit. In the nested row
    // 100,000 opening brackets are matched by as many closing ones, so it is balanced and has to
    // be refused for its depth or size.
    return {
        {"not JSON", "message_type=navigation&target=shop"},
        {"empty", ""},
        {"truncated", R"({"message_type":"navigation","target":"sh)"},
        {"trailing text", R"({"message_type":"navigation","target":"shop"} {})"},
        {"array", R"([{"message_type":"navigation","target":"shop"}])", true},
        {"number", "42", true},
        {"string", R"("navigation")", true},
        {"invalid UTF-8", "{\"message_type\":\"navigation\",\"target\":\"sh\xff\xfeop\"}"},
        {"huge (1 MB)", valid + std::string(1024 * 1024, 'x') + "\"}"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
    };
}

TEST_F(InfoFromReactTest, TextsThatAreNotMessagesLogTheParserErrorAndChangeNothing) {
    // The expected error comes from parsing the same text under the component's own size limit, so
    // the test follows the parser's wording. With a larger limit the huge text could parse here
    // and yield no error to look for.
    engine::data::JsonLimits limits;
    limits.maxBytes = InfoFromReact::kMaxMessageBytes;
    for (const char* entry : {"GetDataFromReact", "GetUserDataFromReact"}) {
        for (const BadText& bad : BadTexts()) {
            SCOPED_TRACE(std::string(entry) + " with " + bad.name);
            // Both entries take all ten texts in the same world, so the token and the baseline are
            // set again for each of the 20 rounds. The checks below expect one log line per text,
            // not a running total.
            InfoFromReact::user::current_userToken = kSeedToken;
            Rebase();
            Host(entry, bad.text);
            const std::string expected = bad.notAnObject ? "JSON text is not an object"
                                                         : engine::data::ParseJson(bad.text, limits).error;
            // An empty expectation would mean that the parser accepted the text, and the log check
            // below would then prove nothing.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(log->Lines().size(), 1u);
            EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
            EXPECT_TRUE(log->Contains(expected));
            EXPECT_TRUE(effects.empty());
            EXPECT_EQ(InfoFromReact::user::current_userToken, kSeedToken);
            EXPECT_EQ(EquippedItemRequests(), 0);
        }
    }
    Settle();
    EXPECT_TRUE(effects.empty()) << "nothing started either";
    // Still running: the next good message routes as usual.
    Host("GetDataFromReact", R"({"message_type":"navigation","target":"chat"})");
    EXPECT_EQ(effects, std::vector<std::string>{"chat on"});
}

TEST_F(InfoFromReactTest, ABrokenUserDataTextNeverReachesTheLogWithItsSecrets) {
    // The two closing braces are left out, so parsing fails only after both values have been read.
    // An error message that quoted the nearby input would carry them into the log.
    Host("GetUserDataFromReact",
         R"({"message_type":"user_data","user":{"user_token":"tok-8d1f","api_key":"key-77e2")");
    ASSERT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_FALSE(log->ContainsSubstring("tok-8d1f"));
    EXPECT_FALSE(log->ContainsSubstring("key-77e2"));
    // The token stood before the break, yet nothing may be stored from a text that fails as a
    // whole.
    EXPECT_EQ(InfoFromReact::user::current_userToken, "");
}

TEST_F(InfoFromReactTest, AcceptedUserDataKeepsItsSecretsOutOfTheLog) {
    // The costume service stand-in answers; a failing service would log its error masked as well.
    Host("GetUserDataFromReact",
         R"({"message_type":"user_data","user":{"user_token":"tok-8d1f","api_key":"key-77e2"}})");
    EXPECT_EQ(EquippedItemRequests(), 1);
    // The values have to reach the request and still stay out of the log, so both sides are
    // checked: the token arrives behind "Bearer ", the API key as it is.
    EXPECT_EQ(LastAuthorization(), "Bearer tok-8d1f");
    EXPECT_EQ(LastSecretKey(), "key-77e2");
    EXPECT_FALSE(log->ContainsSubstring("tok-8d1f"));
    EXPECT_FALSE(log->ContainsSubstring("key-77e2"));
}

TEST_F(InfoFromReactTest, ASecondShopMessageBeforeTheSceneHasChangedIsPassedOnAgain) {
    // Both are read while "MainScene" is still the active scene; refusing the second is the controller's job.
    Host("GetDataFromReact", R"({"message_type":"navigation","target":"shop"})");
    Host("GetDataFromReact", R"({"message_type":"navigation","target":"shop"})");
    EXPECT_EQ(effects, (std::vector<std::string>{"transition to FittingRoom", "transition to FittingRoom"}));
    EXPECT_EQ(log->Count("switching noiw"), 2u);
}

TEST_F(InfoFromReactTest, MessagesAreHandledOneAtATimeInTheOrderTheHostSentThem) {
    // Posted straight to the world instead of through Host, so all three messages are waiting
    // before the world steps.
    world.PostHostMessage("GameManager", "GetDataFromReact",
                          R"({"message_type":"navigation","target":"island"})");
    world.PostHostMessage("GameManager", "GetDataFromReact",
                          R"({"message_type":"navigation","target":"chat"})");
    world.PostHostMessage("GameManager", "GetDataFromReact",
                          R"({"message_type":"navigation","target":"shop","fullscreen":"true"})");
    Step();
    Settle();
    // The island first: chat is only entered from the lobby, so it is not.
    EXPECT_EQ(effects, (std::vector<std::string>{"island", "panel hidden"}));
}

TEST_F(InfoFromReactTest, UnsetReferencesAndNoSceneControllerRouteNowhereWithoutFailing) {
    // The references, the objects that could be found by name and the scene controller all have to
    // go. Leaving one in place could give some message a receiver and hide a missing null check
    // for the others.
    info->CMC = nullptr;
    info->DMC = nullptr;
    info->FRC = nullptr;
    // Nor anything to find by name in their place.
    for (const char* name : {"ControllerTower", "MainController"}) {
        if (engine::GameObject* go = world.Find(name)) world.DestroyImmediate(go);
    }
    world.DestroyImmediate(SceneController::Instance);
    for (const char* target : {"chat", "island", "lobby", "shop"})
        Host("GetDataFromReact", std::string(R"({"message_type":"navigation","target":")") + target + "\"}");
    Host("GetDataFromReact", R"({"message_type":"navigation","target":"shop","fullscreen":"true"})");
    // In the fitting room a lobby message takes another path, resetting the page and switching
    // back, so it is sent once more from there.
    Show("FittingRoom_Scene");
    Host("GetDataFromReact", R"({"message_type":"navigation","target":"lobby"})");
    Settle();
    EXPECT_TRUE(effects.empty());
    // The line comes from the plain shop message sent while the main scene was showing: the switch
    // is announced even with no controller to carry it out. The fullscreen shop message adds none.
    EXPECT_EQ(BridgeLogLines(), std::vector<std::string>{"switching noiw"});
}

// ---------------------------------------------------------------------------------------------------------
// Wallpaper and the equipped-item request

TEST_F(InfoFromReactTest, TheLoaderUsedIsRemembered) {
    // Unset at the start, so the loader compared below must have been found while the message was
    // handled.
    EXPECT_FALSE(info->IL);
    Host("GetUserDataFromReact", R"({"message_type":"user_data","user":{"lobby_wallpaper":"bg/key.png"}})");
    EXPECT_EQ(info->IL.get(), lobbyLoader);
    EXPECT_EQ(info->RCDFSscript.get(), gameManager->GetComponent<ReceivingCostumeDataFromServer>());
}

// Each value breaks one link of the lookup, which leads from an active companion to its background
// child and on to the loader component there.
enum class LoaderGap { CompanionMissing, CompanionInactive, NoBackgroundChild, NoLoaderOnBackground };

class WallpaperWithoutLoader : public HostBridgeFixture, public ::testing::WithParamInterface<LoaderGap> {};

TEST_P(WallpaperWithoutLoader, IsStoredNotAppliedAndTheRequestStillGoesOut) {
    // The gap is made before the first message, while IL is still unset, so no loader remembered
    // from earlier can take its place.
    switch (GetParam()) {
        case LoaderGap::CompanionMissing:
            world.DestroyImmediate(mainCompanion);
            break;
        case LoaderGap::CompanionInactive:
            mainCompanion->SetActive(false);
            break;
        case LoaderGap::NoBackgroundChild:
            // The loader stays alive on the renamed child and is merely no longer found under the
            // expected name. The next case is the reverse: the child keeps its name and loses the
            // component.
            lobbyLoader->gameObject()->setName("Backdrop");
            break;
        case LoaderGap::NoLoaderOnBackground:
            world.DestroyImmediate(lobbyLoader);
            break;
    }
    // A URL and an asset key lead to different loader calls, so both kinds are sent against each
    // gap. That makes two accepted messages, hence the two requests at the end.
    Host("GetUserDataFromReact",
         R"({"message_type":"user_data","user":{"lobby_wallpaper":"https://a.test/b.png"}})");
    EXPECT_EQ(InfoFromReact::user::current_lobby_wallpaper, "https://a.test/b.png");
    Host("GetUserDataFromReact", R"({"message_type":"user_data","user":{"lobby_wallpaper":"bg/key.png"}})");
    EXPECT_EQ(InfoFromReact::user::current_lobby_wallpaper, "bg/key.png");
    EXPECT_TRUE(effects.empty());
    EXPECT_FALSE(info->IL);
    EXPECT_EQ(EquippedItemRequests(), 2);
}

// Without a name function googletest numbers the tests in this order, from 0 for CompanionMissing
// to 3 for NoLoaderOnBackground.
INSTANTIATE_TEST_SUITE_P(InfoFromReact, WallpaperWithoutLoader,
                         ::testing::Values(LoaderGap::CompanionMissing, LoaderGap::CompanionInactive,
                                           LoaderGap::NoBackgroundChild, LoaderGap::NoLoaderOnBackground));

TEST_F(InfoFromReactTest, WithoutTheCostumeServiceClientNoRequestIsMade) {
    world.DestroyImmediate(gameManager->GetComponent<ReceivingCostumeDataFromServer>());
    Host("GetUserDataFromReact", R"({"message_type":"user_data","user":{"user_token":"tok"}})");
    // Storing the token does not depend on the client. Only the request falls away, and that
    // without a log line.
    EXPECT_EQ(InfoFromReact::user::current_userToken, "tok");
    EXPECT_EQ(EquippedItemRequests(), 0);
    EXPECT_FALSE(info->RCDFSscript);
    EXPECT_EQ(log->Lines().size(), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Entries without callers in code, and the test keys

TEST_F(InfoFromReactTest, ButtonEntriesInjectTheirCannedNavigationMessages) {
    // Each entry relies on the mode the one before it left behind. The island is refused while
    // chat is on, so the return from chat must have finished before EnterIslandMode.
    Host("EnterChatMode", "");
    Settle();
    Host("ExitChatMode", "");
    Settle();
    Host("EnterIslandMode", "");
    Settle();
    EXPECT_EQ(effects, (std::vector<std::string>{"chat on", "shadow shown", "chat off", "island"}));
}

TEST_F(InfoFromReactTest, UpdateStringSetsBothTheApiKeyAndTheToken) {
    // The text is taken as it stands, not parsed as JSON.
    Host("UpdateString", "testing-value");
    EXPECT_EQ(InfoFromReact::user::current_APIKey, "testing-value");
    EXPECT_EQ(InfoFromReact::user::current_userToken, "testing-value");
}

// One key, the state it is released in and what must follow. The same key can differ by scene: S
// switches from the main scene, but in the fitting room it only logs its own line.
struct KeyCase {
    // Becomes the test name suffix, so it must be unique and hold only letters, digits and
    // underscores: hence LInTheFittingRoom beside L.
    const char* name;
    KeyCode key;
    const char* scene;
    Mode mode;
    std::vector<std::string> effects;
    std::vector<std::string> logLines;
};

// googletest finds this by argument-dependent lookup and prints it for a failing row instead of
// the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name << " in " << c.scene;
}

const std::string kGradient = "ui/background/lobby/gradient_lightblue.png";

// The rows repeat outcomes of the routing tables, since a key injects the message a host would
// send. S logs its own line first, then routing adds the second. A has no message and checks that
// an unassigned key stays without effect.
std::vector<KeyCase> KeyCases() {
    return {
        {"C", KeyCode::C, "MainScene", Mode::Lobby, {"chat on"}, {}},
        {"I", KeyCode::I, "MainScene", Mode::Lobby, {"island"}, {}},
        {"L", KeyCode::L, "MainScene", Mode::Island, {"lobby"}, {}},
        {"LInTheFittingRoom",
         KeyCode::L,
         "FittingRoom_Scene",
         Mode::Lobby,
         {"page reset", "transition to Main", "panel shown"},
         {}},
        {"S",
         KeyCode::S,
         "MainScene",
         Mode::Lobby,
         {"transition to FittingRoom"},
         {"switching to Shop", "switching noiw"}},
        {"SInTheFittingRoom", KeyCode::S, "FittingRoom_Scene", Mode::Lobby, {}, {"switching to Shop"}},
        {"F", KeyCode::F, "FittingRoom_Scene", Mode::Lobby, {"panel hidden"}, {}},
        {"D", KeyCode::D, "MainScene", Mode::Lobby, {"panel shown"}, {}},
        {"W",
         KeyCode::W,
         "MainScene",
         Mode::Lobby,
         {"ImageLoader.LoadAddressableAndApplyTexture(" + kGradient + ")"},
         {}},
        {"A", KeyCode::A, "MainScene", Mode::Lobby, {}, {}},
    };
}

class TestKeys : public HostBridgeFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TestKeys, InjectTheirCannedMessageOnRelease) {
    const KeyCase& c = GetParam();
    EnterMode(c.mode);
    Show(c.scene);
    // Comes last in the set-up, so that effects of entering the mode or showing the scene are not
    // counted as the key's.
    Rebase();
    // Press and release are put in separate frames, which allows a check in between that the press
    // alone does nothing.
    world.Service<engine::Input>().PressKey(c.key);
    Step();
    Checkpoint();
    EXPECT_TRUE(effects.empty()) << "nothing happens on the press";
    world.Service<engine::Input>().ReleaseKey(c.key);
    Step();
    Checkpoint();
    Settle();
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(BridgeLogLines(), c.logLines);
    Step();
    Settle();
    EXPECT_EQ(effects, c.effects) << "a release is handled once";
    // W is the one key in the table whose message carries user data. The others must leave the
    // wallpaper unset and send no request.
    EXPECT_EQ(InfoFromReact::user::current_lobby_wallpaper, c.key == KeyCode::W ? kGradient : "");
    EXPECT_EQ(EquippedItemRequests(), c.key == KeyCode::W ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(InfoFromReact, TestKeys, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoFromReactTest, KeysReleasedInOneFrameAreHandledInTableOrder) {
    // W comes first and C last, against the handling order expected below, so the result cannot
    // stem from the order of the presses.
    const KeyCode pressed[] = {KeyCode::W, KeyCode::D, KeyCode::F, KeyCode::I, KeyCode::C};
    for (KeyCode key : pressed) world.Service<engine::Input>().PressKey(key);
    Step();
    for (KeyCode key : pressed) world.Service<engine::Input>().ReleaseKey(key);
    Step();
    // All five releases fall in one frame and the effects are read off the world afterwards.
    // Hiding and then showing the panel therefore leaves just "panel shown", and the wallpaper can
    // stand before it in the list although it is handled later.
    Checkpoint();
    Settle();
    // Chat before the island (refused then, chat is on), the panel hidden before it is shown again, the
    // wallpaper last.
    EXPECT_EQ(effects, (std::vector<std::string>{
                           "chat on",
                           "ImageLoader.LoadAddressableAndApplyTexture(" + kGradient + ")",
                           "panel shown",
                       }));
}

TEST_F(InfoFromReactTest, KeyQAsksForTheDefaultWallpaperOnTheContentStorage) {
    // The wallpaper address starts with this setting, so it is put in place before the key is
    // used. The base has no slash at its end; the expected address has one between base and path.
    engine::Settings settings = engine::Settings::Current();
    settings.contentStorageBase = "https://storage.test/bucket";
    engine::Settings::SetCurrent(settings);
    world.Service<engine::Input>().PressKey(KeyCode::Q);
    Step();
    world.Service<engine::Input>().ReleaseKey(KeyCode::Q);
    Step();
    EXPECT_EQ(
        InfoFromReact::user::current_lobby_wallpaper,
        "https://storage.test/bucket/public/remote_resources/lobby_background/system/background1_scene1.png");
    Checkpoint();
    // The address contains "http", so it takes the URL route, not the asset key route that W leads
    // to.
    EXPECT_EQ(effects, std::vector<std::string>{"ImageLoader.UpdateLobbyBG"});
    EXPECT_EQ(EquippedItemRequests(), 1);
    EXPECT_EQ(InfoFromReact::user::current_userToken, "") << "the only user field is the wallpaper";
}

}  // namespace
}  // namespace bridge_testing
