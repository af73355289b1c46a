/*
 * Builds the two tables of expected outcomes for host message routing, one for navigation messages
 * and one for user data. Small helpers wrap the part a row varies in the JSON text of a message,
 * and named constants hold the effect and log texts a row expects. Both tables are built anew on
 * each call, so a caller may change its copy freely. A row pairs a starting state with one message
 * and its results; empty lists mean that nothing may happen, which is as much a requirement as an
 * effect.
 */
#include "module/bridge/HostRoutingCases.h"

namespace bridge_testing {

namespace {

// Scenes the rows run under. kLoading stands in the rows for a scene that is neither the main
// scene nor the fitting room.
constexpr const char* kMain = "MainScene";
constexpr const char* kFitting = "FittingRoom_Scene";
constexpr const char* kLoading = "LoadingScene";

constexpr Mode kLobbyMode = Mode::Lobby;
constexpr Mode kChatMode = Mode::Chat;
constexpr Mode kIslandMode = Mode::Island;

// The effects HostBridgeFixture::Checkpoint reads off the world.
const std::string kToCustomization = "transition to FittingRoom";
const std::string kToMain = "transition to Main";
const std::string kChatOn = "chat on";
const std::string kChatOff = "chat off";
const std::string kIsland = "island";
const std::string kLobby = "lobby";
const std::string kShadow = "shadow shown";
const std::string kPanelHidden = "panel hidden";
const std::string kPanelShown = "panel shown";
const std::string kPageReset = "page reset";
// Expected when the wallpaper is taken as a URL. The text carries no argument, unlike the one
// LoadAddressable builds for an asset key.
const std::string kUpdateLobbyBG = "ImageLoader.UpdateLobbyBG";
// The key is part of the effect text, so a row also checks which key was passed on: "bg/key.png"
// gives ImageLoader.LoadAddressableAndApplyTexture(bg/key.png).
std::string LoadAddressable(const std::string& key) {
    return "ImageLoader.LoadAddressableAndApplyTexture(" + key + ")";
}

const std::string kMissing = "Data is missing.";
// Compared literally, spelling included. InfoFromReactTest.cpp repeats the text in its own
// expectations, so a change has to be made in both places.
const std::string kSwitching = "switching noiw";

// The target is pasted in as it stands, so it must not need JSON escapes.
std::string Navigation(const std::string& target) {
    return R"({"message_type":"navigation","target":")" + target + R"("})";
}
// fullscreenValue is raw JSON and brings its own quotes: R"("true")" gives a text, a bare true
// gives a boolean and a bare null gives JSON null. The rows depend on that difference.
std::string Shop(const std::string& fullscreenValue) {
    return R"({"message_type":"navigation","target":"shop","fullscreen": )" + fullscreenValue + "}";
}
// userMembers is the inside of the user object without its braces: quoted names and values,
// separated by commas.
std::string UserData(const std::string& userMembers) {
    return R"({"message_type":"user_data","user":{)" + userMembers + "}}";
}

}  // namespace

// Rows are filled by position: name, scene, mode, message, effects, log lines. The last two are
// both lists of strings, so swapping them would still compile. The name ends up in the test name
// and has to be unique within this table.
std::vector<NavigationCase> NavigationCases() {
    // The plain shop message has no fullscreen member, so it asks for a scene switch, which only
    // the main scene grants.
    const std::string shop = Navigation("shop");
    const std::string lobby = Navigation("lobby");
    // A type or target that is missing or unusable logs "Data is missing.", but a target that is
    // merely unknown, such as "settings" or "Shop", leaves no log line. For fullscreen, the text
    // "true" hides the panel and the text "null" counts as absent; other texts show it, so "yes"
    // acts like "false". Values that are not texts count as absent too, and the message is then
    // routed as a plain shop request.
    return {
        {"ShopInMainSceneSwitchesToTheFittingRoom",
         kMain,
         kLobbyMode,
         shop,
         {kToCustomization},
         {kSwitching}},
        {"ShopInTheFittingRoomDoesNothing", kFitting, kLobbyMode, shop, {}, {}},
        {"ShopInAnyOtherSceneDoesNothing", kLoading, kLobbyMode, shop, {}, {}},
        {"ShopFullscreenTrueHidesThePanelWithoutSwitching",
         kMain,
         kLobbyMode,
         Shop(R"("true")"),
         {kPanelHidden},
         {}},
        {"ShopFullscreenFalseShowsThePanelInTheFittingRoom",
         kFitting,
         kLobbyMode,
         Shop(R"("false")"),
         {kPanelShown},
         {}},
        {"ShopFullscreenFalseShowsThePanelEvenInMainScene",
         kMain,
         kLobbyMode,
         Shop(R"("false")"),
         {kPanelShown},
         {}},
        {"ShopFullscreenOtherTextShowsThePanel", kLoading, kLobbyMode, Shop(R"("yes")"), {kPanelShown}, {}},
        {"ShopFullscreenEmptyTextShowsThePanel", kMain, kLobbyMode, Shop(R"("")"), {kPanelShown}, {}},
        {"ShopFullscreenTextNullIsNoFullscreenRequest",
         kMain,
         kLobbyMode,
         Shop(R"("null")"),
         {kToCustomization},
         {kSwitching}},
        {"ShopFullscreenJsonNullIsNoFullscreenRequest",
         kMain,
         kLobbyMode,
         Shop("null"),
         {kToCustomization},
         {kSwitching}},
        {"ShopFullscreenNotATextIsNoFullscreenRequest",
         kMain,
         kLobbyMode,
         Shop("true"),
         {kToCustomization},
         {kSwitching}},
        {"FullscreenIsIgnoredForOtherTargets",
         kMain,
         kLobbyMode,
         R"({"message_type":"navigation","target":"chat","fullscreen":"true"})",
         {kChatOn},
         {}},
        {"ChatEntersChatModeInMainScene", kMain, kLobbyMode, Navigation("chat"), {kChatOn}, {}},
        {"ChatEntersChatModeInAnyScene", kFitting, kLobbyMode, Navigation("chat"), {kChatOn}, {}},
        {"ChatWhileChatIsOnChangesNothing", kMain, kChatMode, Navigation("chat"), {}, {}},
        {"IslandSwitchesToTheIslandInAnyScene", kLoading, kLobbyMode, Navigation("island"), {kIsland}, {}},
        // The shadow shows at once, chat ends with the 0.3 s return; the lobby switch is not also made.
        {"LobbyWithChatOnLeavesChatAndShowsTheShadowOnly", kMain, kChatMode, lobby, {kShadow, kChatOff}, {}},
        {"LobbyFromTheIslandSwitchesToLobby", kMain, kIslandMode, lobby, {kLobby}, {}},
        {"LobbyAlreadyShowingDoesNothing", kMain, kLobbyMode, lobby, {}, {}},
        {"LobbyInTheFittingRoomResetsThePageThenSwitchesBack",
         kFitting,
         kLobbyMode,
         lobby,
         {kPageReset, kToMain, kPanelShown},
         {}},
        {"LobbyInAnyOtherSceneDoesNothing", kLoading, kChatMode, lobby, {}, {}},
        {"UnknownTargetIsIgnoredSilently", kMain, kLobbyMode, Navigation("settings"), {}, {}},
        {"TargetsAreCaseSensitive", kMain, kLobbyMode, Navigation("Shop"), {}, {}},
        {"MissingTargetIsDataMissing", kMain, kLobbyMode, R"({"message_type":"navigation"})", {}, {kMissing}},
        {"EmptyTargetIsDataMissing", kMain, kLobbyMode, Navigation(""), {}, {kMissing}},
        {"TargetOfTheWrongTypeIsDataMissing",
         kMain,
         kLobbyMode,
         R"({"message_type":"navigation","target":5})",
         {},
         {kMissing}},
        {"TypeDifferingOnlyInCaseIsDataMissing",
         kMain,
         kLobbyMode,
         R"({"message_type":"Navigation","target":"shop"})",
         {},
         {kMissing}},
        {"MissingTypeIsDataMissing", kMain, kLobbyMode, R"({"target":"shop"})", {}, {kMissing}},
        {"UserDataSentAsNavigationIsDataMissing",
         kMain,
         kLobbyMode,
         R"({"message_type":"user_data","target":"shop"})",
         {},
         {kMissing}},
        {"JsonNullIsDataMissing", kMain, kLobbyMode, "null", {}, {kMissing}},
        {"EmptyObjectIsDataMissing", kMain, kLobbyMode, "{}", {}, {kMissing}},
        {"UnknownMembersAreIgnored",
         kMain,
         kLobbyMode,
         R"({"message_type":"navigation","target":"island","extra":{"deep":[1,2,3]}})",
         {kIsland},
         {}},
    };
}

// Filled by position: name, scene, message, then the token, key and wallpaper expected afterwards,
// then effects, log lines and request count. Values start from the seeds, so a seed constant in a
// result column means the message must leave that value alone.
std::vector<UserDataCase> UserDataCases() {
    // Has no "http" in it, so it is taken as an asset key.
    const std::string gradient = "ui/background/lobby/gradient_lightblue.png";
    const std::string url = "https://storage.test/lobby/bg.png";
    // The request count follows the message type, not the content: an accepted user_data message
    // counts 1 even without a user object, a refused or ignored one counts 0. Another non-empty
    // type is ignored without a log line here, whereas the navigation entry logs it as missing
    // data. An empty text replaces a stored value, JSON null does not. Outside the main scene a
    // wallpaper is stored without being applied.
    return {
        {"AllValuesAreStoredAndTheEquippedItemIsRequested",
         kMain,
         UserData(R"("user_token":"tok","api_key":"key","lobby_wallpaper":")" + gradient + "\""),
         "tok",
         "key",
         gradient,
         {LoadAddressable(gradient)},
         {},
         1},
        {"OnlyTheApiKeyLeavesTheTokenUnchanged",
         kMain,
         UserData(R"("api_key":"new-key")"),
         kSeedToken,
         "new-key",
         kSeedWallpaper,
         {},
         {},
         1},
        {"OnlyTheTokenLeavesTheApiKeyUnchanged",
         kMain,
         UserData(R"("user_token":"new-token")"),
         "new-token",
         kSeedKey,
         kSeedWallpaper,
         {},
         {},
         1},
        {"AnEmptyTextCountsAsPresent",
         kMain,
         UserData(R"("user_token":"","api_key":"")"),
         "",
         "",
         kSeedWallpaper,
         {},
         {},
         1},
        {"JsonNullValuesAreAbsent",
         kMain,
         UserData(R"("user_token":null,"api_key":null,"lobby_wallpaper":null)"),
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {},
         1},
        {"OnlyAWallpaperStillRequestsTheEquippedItem",
         kMain,
         UserData(R"("lobby_wallpaper":")" + gradient + "\""),
         kSeedToken,
         kSeedKey,
         gradient,
         {LoadAddressable(gradient)},
         {},
         1},
        {"AWallpaperUrlUpdatesTheLobbyBackground",
         kMain,
         UserData(R"("lobby_wallpaper":")" + url + "\""),
         kSeedToken,
         kSeedKey,
         url,
         {kUpdateLobbyBG},
         {},
         1},
        {"AnUpperCaseSchemeIsAnAssetKey",
         kMain,
         UserData(R"("lobby_wallpaper":"HTTPS://storage.test/bg.png")"),
         kSeedToken,
         kSeedKey,
         "HTTPS://storage.test/bg.png",
         {LoadAddressable("HTTPS://storage.test/bg.png")},
         {},
         1},
        {"AnyTextContainingHttpIsAUrl",
         kMain,
         UserData(R"("lobby_wallpaper":"bg/http-style.png")"),
         kSeedToken,
         kSeedKey,
         "bg/http-style.png",
         {kUpdateLobbyBG},
         {},
         1},
        {"AWallpaperInTheFittingRoomIsStoredButNotApplied",
         kFitting,
         UserData(R"("lobby_wallpaper":")" + url + "\""),
         kSeedToken,
         kSeedKey,
         url,
         {},
         {},
         1},
        {"AWallpaperKeyInTheLoadingSceneIsStoredButNotApplied",
         kLoading,
         UserData(R"("lobby_wallpaper":")" + gradient + "\""),
         kSeedToken,
         kSeedKey,
         gradient,
         {},
         {},
         1},
        {"AMessageWithoutUserStillRequestsTheEquippedItem",
         kMain,
         R"({"message_type":"user_data"})",
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {},
         1},
        {"MissingTypeIsDataMissing",
         kMain,
         R"({"user":{"user_token":"tok"}})",
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {kMissing},
         0},
        {"EmptyTypeIsDataMissing",
         kMain,
         R"({"message_type":"","user":{"user_token":"tok"}})",
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {kMissing},
         0},
        {"JsonNullIsDataMissing", kMain, "null", kSeedToken, kSeedKey, kSeedWallpaper, {}, {kMissing}, 0},
        {"AnotherTypeIsIgnoredSilently",
         kMain,
         R"({"message_type":"User_Data","user":{"user_token":"tok"}})",
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {},
         0},
        {"ANavigationMessageIsIgnoredSilently",
         kMain,
         R"({"message_type":"navigation","target":"shop"})",
         kSeedToken,
         kSeedKey,
         kSeedWallpaper,
         {},
         {},
         0},
    };
}

}  // namespace bridge_testing
