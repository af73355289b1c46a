#include "module/bridge/HostRoutingCases.h"

namespace bridge_testing {

namespace {

constexpr const char* kMain = "MainScene";
constexpr const char* kFitting = "FittingRoom_Scene";
constexpr const char* kLoading = "LoadingScene";

const std::string kToCustomization = "SceneController.SwitchToCustomizationScene";
const std::string kToMain = "SceneController.SwitchToMainScene";
const std::string kEnterChat = "ChatModeController.EnterChatMode";
const std::string kExitChat = "ChatModeController.ExtChatMode";
const std::string kToIsland = "DeafultModeController.SwitchToIslandMode";
const std::string kToLobby = "DeafultModeController.SwitchToLobbyMode";
const std::string kShadow = "DeafultModeController.OpenCharacterShadow_Lobby";
const std::string kPanelHidden = "FiitingRoomController.ClosingUI_BEXO";
const std::string kPanelShown = "FiitingRoomController.OpenningUI_BEXO";
const std::string kResetPage = "FiitingRoomController.ResetPage";
const std::string kUpdateLobbyBG = "ImageLoader.UpdateLobbyBG";
std::string LoadAddressable(const std::string& key) { return "ImageLoader.LoadAddressableAndApplyTexture(" + key + ")"; }

const std::string kMissing = "Data is missing.";
const std::string kSwitching = "switching noiw";

std::string Navigation(const std::string& target) {
    return R"({"message_type":"navigation","target":")" + target + R"("})";
}
std::string Shop(const std::string& fullscreenValue) {
    return R"({"message_type":"navigation","target":"shop","fullscreen": )" + fullscreenValue + "}";
}
std::string UserData(const std::string& userMembers) {
    return R"({"message_type":"user_data","user":{)" + userMembers + "}}";
}

}  // namespace

std::vector<NavigationCase> NavigationCases() {
    const std::string shop = Navigation("shop");
    const std::string lobby = Navigation("lobby");
    return {
        {"ShopInMainSceneSwitchesToTheFittingRoom", kMain, false, true, shop, {kToCustomization}, {kSwitching}},
        {"ShopInTheFittingRoomDoesNothing", kFitting, false, true, shop, {}, {}},
        {"ShopInAnyOtherSceneDoesNothing", kLoading, false, true, shop, {}, {}},
        {"ShopFullscreenTrueHidesThePanelWithoutSwitching", kMain, false, true, Shop(R"("true")"), {kPanelHidden}, {}},
        {"ShopFullscreenFalseShowsThePanelInTheFittingRoom", kFitting, false, true, Shop(R"("false")"),
         {kPanelShown}, {}},
        {"ShopFullscreenFalseShowsThePanelEvenInMainScene", kMain, false, true, Shop(R"("false")"), {kPanelShown}, {}},
        {"ShopFullscreenOtherTextShowsThePanel", kLoading, false, true, Shop(R"("yes")"), {kPanelShown}, {}},
        {"ShopFullscreenEmptyTextShowsThePanel", kMain, false, true, Shop(R"("")"), {kPanelShown}, {}},
        {"ShopFullscreenTextNullIsNoFullscreenRequest", kMain, false, true, Shop(R"("null")"), {kToCustomization},
         {kSwitching}},
        {"ShopFullscreenJsonNullIsNoFullscreenRequest", kMain, false, true, Shop("null"), {kToCustomization},
         {kSwitching}},
        {"ShopFullscreenNotATextIsNoFullscreenRequest", kMain, false, true, Shop("true"), {kToCustomization},
         {kSwitching}},
        {"FullscreenIsIgnoredForOtherTargets", kMain, false, true,
         R"({"message_type":"navigation","target":"chat","fullscreen":"true"})", {kEnterChat}, {}},
        {"ChatCallsEnterChatModeInMainScene", kMain, false, true, Navigation("chat"), {kEnterChat}, {}},
        {"ChatCallsEnterChatModeInAnyScene", kFitting, true, false, Navigation("chat"), {kEnterChat}, {}},
        {"IslandCallsSwitchToIslandModeInAnyScene", kLoading, false, true, Navigation("island"), {kToIsland}, {}},
        {"LobbyWithChatOnLeavesChatAndShowsTheShadow", kMain, true, false, lobby, {kExitChat, kShadow}, {}},
        {"LobbyWithChatOnDoesNotAlsoSwitchToLobby", kMain, true, true, lobby, {kExitChat, kShadow}, {}},
        {"LobbyFromTheIslandSwitchesToLobby", kMain, false, false, lobby, {kToLobby}, {}},
        {"LobbyAlreadyShowingDoesNothing", kMain, false, true, lobby, {}, {}},
        {"LobbyInTheFittingRoomResetsThePageThenSwitchesBack", kFitting, false, true, lobby, {kResetPage, kToMain},
         {}},
        {"LobbyInAnyOtherSceneDoesNothing", kLoading, true, false, lobby, {}, {}},
        {"UnknownTargetIsIgnoredSilently", kMain, false, true, Navigation("settings"), {}, {}},
        {"TargetsAreCaseSensitive", kMain, false, true, Navigation("Shop"), {}, {}},
        {"MissingTargetIsDataMissing", kMain, false, true, R"({"message_type":"navigation"})", {}, {kMissing}},
        {"EmptyTargetIsDataMissing", kMain, false, true, Navigation(""), {}, {kMissing}},
        {"TargetOfTheWrongTypeIsDataMissing", kMain, false, true, R"({"message_type":"navigation","target":5})", {},
         {kMissing}},
        {"TypeDifferingOnlyInCaseIsDataMissing", kMain, false, true,
         R"({"message_type":"Navigation","target":"shop"})", {}, {kMissing}},
        {"MissingTypeIsDataMissing", kMain, false, true, R"({"target":"shop"})", {}, {kMissing}},
        {"UserDataSentAsNavigationIsDataMissing", kMain, false, true,
         R"({"message_type":"user_data","target":"shop"})", {}, {kMissing}},
        {"JsonNullIsDataMissing", kMain, false, true, "null", {}, {kMissing}},
        {"EmptyObjectIsDataMissing", kMain, false, true, "{}", {}, {kMissing}},
        {"UnknownMembersAreIgnored", kMain, false, true,
         R"({"message_type":"navigation","target":"island","extra":{"deep":[1,2,3]}})", {kToIsland}, {}},
    };
}

std::vector<UserDataCase> UserDataCases() {
    const std::string gradient = "ui/background/lobby/gradient_lightblue.png";
    const std::string url = "https://storage.test/lobby/bg.png";
    return {
        {"AllValuesAreStoredAndTheEquippedItemIsRequested", kMain,
         UserData(R"("user_token":"tok","api_key":"key","lobby_wallpaper":")" + gradient + "\""), "tok", "key",
         gradient, {LoadAddressable(gradient)}, {}, 1},
        {"OnlyTheApiKeyLeavesTheTokenUnchanged", kMain, UserData(R"("api_key":"new-key")"), kSeedToken, "new-key",
         kSeedWallpaper, {}, {}, 1},
        {"OnlyTheTokenLeavesTheApiKeyUnchanged", kMain, UserData(R"("user_token":"new-token")"), "new-token",
         kSeedKey, kSeedWallpaper, {}, {}, 1},
        {"AnEmptyTextCountsAsPresent", kMain, UserData(R"("user_token":"","api_key":"")"), "", "", kSeedWallpaper, {},
         {}, 1},
        {"JsonNullValuesAreAbsent", kMain, UserData(R"("user_token":null,"api_key":null,"lobby_wallpaper":null)"),
         kSeedToken, kSeedKey, kSeedWallpaper, {}, {}, 1},
        {"OnlyAWallpaperStillRequestsTheEquippedItem", kMain, UserData(R"("lobby_wallpaper":")" + gradient + "\""),
         kSeedToken, kSeedKey, gradient, {LoadAddressable(gradient)}, {}, 1},
        {"AWallpaperUrlUpdatesTheLobbyBackground", kMain, UserData(R"("lobby_wallpaper":")" + url + "\""), kSeedToken,
         kSeedKey, url, {kUpdateLobbyBG}, {}, 1},
        {"AnUpperCaseSchemeIsAnAssetKey", kMain, UserData(R"("lobby_wallpaper":"HTTPS://storage.test/bg.png")"),
         kSeedToken, kSeedKey, "HTTPS://storage.test/bg.png", {LoadAddressable("HTTPS://storage.test/bg.png")}, {},
         1},
        {"AnyTextContainingHttpIsAUrl", kMain, UserData(R"("lobby_wallpaper":"bg/http-style.png")"), kSeedToken,
         kSeedKey, "bg/http-style.png", {kUpdateLobbyBG}, {}, 1},
        {"AWallpaperInTheFittingRoomIsStoredButNotApplied", kFitting, UserData(R"("lobby_wallpaper":")" + url + "\""),
         kSeedToken, kSeedKey, url, {}, {}, 1},
        {"AWallpaperKeyInTheLoadingSceneIsStoredButNotApplied", kLoading,
         UserData(R"("lobby_wallpaper":")" + gradient + "\""), kSeedToken, kSeedKey, gradient, {}, {}, 1},
        {"AMessageWithoutUserStillRequestsTheEquippedItem", kMain, R"({"message_type":"user_data"})", kSeedToken,
         kSeedKey, kSeedWallpaper, {}, {}, 1},
        {"MissingTypeIsDataMissing", kMain, R"({"user":{"user_token":"tok"}})", kSeedToken, kSeedKey, kSeedWallpaper,
         {}, {kMissing}, 0},
        {"EmptyTypeIsDataMissing", kMain, R"({"message_type":"","user":{"user_token":"tok"}})", kSeedToken, kSeedKey,
         kSeedWallpaper, {}, {kMissing}, 0},
        {"JsonNullIsDataMissing", kMain, "null", kSeedToken, kSeedKey, kSeedWallpaper, {}, {kMissing}, 0},
        {"AnotherTypeIsIgnoredSilently", kMain, R"({"message_type":"User_Data","user":{"user_token":"tok"}})",
         kSeedToken, kSeedKey, kSeedWallpaper, {}, {}, 0},
        {"ANavigationMessageIsIgnoredSilently", kMain, R"({"message_type":"navigation","target":"shop"})", kSeedToken,
         kSeedKey, kSeedWallpaper, {}, {}, 0},
    };
}

}  // namespace bridge_testing
