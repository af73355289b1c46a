/*
 * Turns JSON texts from the host, the buttons and the test keys into scene, mode and wallpaper
 * changes. GetDataFromReact parses a navigation message and routes it by target;
 * GetUserDataFromReact stores the user values in the statics of `user`, applies a wallpaper and
 * then requests the equipped items. Canned messages take the same two entries as host texts. A
 * step whose controller or object is absent is skipped silently, so a message that comes too early
 * is dropped, not queued.
 */
#include "module/bridge/InfoFromReact.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/data/Settings.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "module/scenes/SceneController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/FiitingRoomController.h"

ENGINE_REGISTER_COMPONENT(InfoFromReact)

namespace {

using engine::KeyCode;
using engine::Log;

constexpr std::string_view kMainScene = "MainScene";
constexpr std::string_view kFittingRoomScene = "FittingRoom_Scene";
constexpr std::string_view kDataMissing = "Data is missing.";
// Starts with a slash because it is appended to the content storage base without a separator.
constexpr std::string_view kDefaultWallpaperPath =
    "/public/remote_resources/lobby_background/system/background1_scene1.png";

constexpr std::string_view kChatMessage = R"({"message_type":"navigation","target":"chat"})";
constexpr std::string_view kIslandMessage = R"({"message_type":"navigation","target":"island"})";
constexpr std::string_view kLobbyMessage = R"({"message_type":"navigation","target":"lobby"})";
constexpr std::string_view kShopMessage = R"({"message_type":"navigation","target":"shop"})";
// The value is the text "true", not a JSON boolean: the record field holds a string and the reader
// skips members of the wrong kind. A boolean would therefore be routed as a plain shop message.
constexpr std::string_view kFullscreenMessage =
    R"({"message_type":"navigation","target":"shop","fullscreen": "true"})";
constexpr std::string_view kPanelMessage =
    R"({"message_type":"navigation","target":"shop","fullscreen": "false"})";
// Contains no "http", so ProcessUserDataFromReact treats it as an asset key.
constexpr std::string_view kGradientWallpaperMessage =
    R"({"message_type":"user_data","user": {"lobby_wallpaper": "ui/background/lobby/gradient_lightblue.png"}})";

// A host text read as a record: failed (the parser's error is logged), nothing (JSON null) or a record.
template <class T>
struct ParsedMessage {
    bool failed = false;
    std::optional<T> record;
    bool userIsNoObject = false;  // a member "user" that is present, not null and not an object
};

// JSON null leaves `failed` false and `record` empty, and callers then use a default record.
// Arrays, numbers and plain strings are logged and count as failed.
template <class T>
ParsedMessage<T> ParseMessage(std::string_view text) {
    ParsedMessage<T> out;
    engine::data::JsonLimits limits;
    limits.maxBytes = InfoFromReact::kMaxMessageBytes;
    engine::data::JsonParseResult parsed = engine::data::ParseJson(text, limits);
    if (!parsed.ok()) {
        Log::Error(parsed.error);
        out.failed = true;
    } else if (parsed.value->is_object()) {
        // Starts with every member absent, so whatever the text leaves out stays nullopt.
        out.record.emplace();
        engine::data::FromJsonValue(*parsed.value, *out.record);
        // Checked on the raw JSON, because the filled record cannot show whether "user" was
        // skipped or never sent. {"user": 5} sets the flag; {"user": null} does not.
        const auto user = parsed.value->find("user");
        out.userIsNoObject = user != parsed.value->end() && !user->is_object() && !user->is_null();
    } else if (!parsed.value->is_null()) {
        Log::Error("JSON text is not an object");
        out.failed = true;
    }
    return out;
}

// Calls a method by its registered name, so the component's header is not needed here. A type
// without that method is left alone without a log line.
void CallByName(engine::Component& component, std::string_view method, const engine::MessageArg& arg = {}) {
    if (const engine::MethodDesc* desc = component.GetType().FindMethod(method)) desc->call(component, arg);
}

}  // namespace

// The strings are the names used for lookup, so renaming a C++ member must not change them.
// RCDFSscript and IL are not listed; they are assigned while messages are handled.
void InfoFromReact::Describe(engine::TypeBuilder<InfoFromReact>& t) {
    t.Field("debugImg", &InfoFromReact::debugImg)
        .Field("SC", &InfoFromReact::SC)
        .Field("CMC", &InfoFromReact::CMC)
        .Field("FRC", &InfoFromReact::FRC)
        .Field("DMC", &InfoFromReact::DMC)
        .Method("GetDataFromReact", &InfoFromReact::GetDataFromReact)
        .Method("GetUserDataFromReact", &InfoFromReact::GetUserDataFromReact)
        .Method("EnterChatMode", &InfoFromReact::EnterChatMode)
        .Method("EnterIslandMode", &InfoFromReact::EnterIslandMode)
        .Method("ExitChatMode", &InfoFromReact::ExitChatMode)
        .Method("UpdateString", &InfoFromReact::UpdateString);
}

// ---------------------------------------------------------------------------------------------------------
// Navigation

void InfoFromReact::GetDataFromReact(std::string json) {
    const ParsedMessage<JsonObject> parsed = ParseMessage<JsonObject>(json);
    if (parsed.failed) return;
    // JSON null becomes a record without values, which RouteProcessNavigation then reports as
    // missing data.
    const JsonObject message = parsed.record.value_or(JsonObject{});
    RouteProcessNavigation(message.message_type, message.target, message.fullscreen);
}

void InfoFromReact::RouteProcessNavigation(const std::optional<std::string>& datatype,
                                           const std::optional<std::string>& target,
                                           const std::optional<std::string>& fullscreen) {
    // Each optional is tested before it is read. A message of another type, such as "user_data",
    // is also logged as missing data here.
    if (!datatype || *datatype != "navigation" || !target || target->empty()) {
        Log::Info(kDataMissing);
        return;
    }
    // Only the shop target looks at fullscreen, and the text "null" counts as absent. With target
    // "shop", fullscreen "false" changes the fitting-room UI, while no fullscreen at all requests
    // the scene switch.
    if (fullscreen && *fullscreen != "null" && *target == "shop") {
        ProcessNavigationWithFullscreen(*datatype, *target, *fullscreen);
    } else {
        ProcessNavigationScene(*datatype, *target);
    }
}

void InfoFromReact::ResolveModeControllers() {
    // This object lives in the loading scene and outlives it, so scene data cannot point it at the main
    // scene's controllers: they are found by their objects' names the first time they are needed.
    if (!CMC) {
        // If the object is not found, the reference stays null and the next chat, island or lobby
        // message searches again.
        if (engine::GameObject* tower = engine::GameObject::Find("ControllerTower")) {
            CMC = tower->GetComponent<ChatModeController>();
        }
    }
    if (!DMC) {
        if (engine::GameObject* main = engine::GameObject::Find("MainController")) {
            DMC = main->GetComponent<DeafultModeController>();
        }
    }
}

void InfoFromReact::ProcessNavigationScene(const std::string& /*datatype*/, const std::string& target) {
    const std::string_view scene = ActiveSceneName();
    // The shop target needs only the scene controller, so it skips the lookup.
    if (target == "chat" || target == "island" || target == "lobby") ResolveModeControllers();
    if (target == "shop") {
        // The shop opens from the main scene only; in any other scene the request is ignored.
        if (scene != kMainScene) return;
        Log::Info("switching noiw");
        if (SceneController* controller = SceneController::Instance) controller->SwitchToCustomizationScene();
    } else if (target == "chat") {
        if (CMC) CMC->EnterChatMode();
    } else if (target == "island") {
        if (DMC) DMC->SwitchToIslandMode();
    } else if (target == "lobby") {
        // In the main scene, lobby means leaving chat if chat is on, otherwise switching to the
        // lobby unless it is already showing. In the fitting room it means going back to the main
        // scene.
        if (scene == kMainScene) {
            if (ChatModeController::_isChat) {
                if (CMC) CMC->ExtChatMode();
                if (DMC) DMC->OpenCharacterShadow_Lobby();
            } else if (!DeafultModeController::_isLobby) {
                if (DMC) DMC->SwitchToLobbyMode();
            }
        } else if (scene == kFittingRoomScene) {
            // The page is reset before the scene switch is requested, while the fitting room is
            // still the active scene.
            if (FRC) FRC->ResetPage();
            if (SceneController* controller = SceneController::Instance) controller->SwitchToMainScene();
        }
    }
}

void InfoFromReact::ProcessNavigationWithFullscreen(const std::string& /*datatype*/,
                                                    const std::string& /*target*/,
                                                    const std::string& fullscreen) {
    // FRC is never searched for here, so fullscreen requests have no effect until it has been
    // handed over.
    if (!FRC) return;
    // Fullscreen "true" closes the UI; every other text that gets here, even an empty one, opens
    // it.
    if (fullscreen == "true") {
        FRC->ClosingUI_BEXO();
    } else {
        FRC->OpenningUI_BEXO();
    }
}

void InfoFromReact::EnterChatMode() {
    // Goes through the parser like a host text, so the button and the host message behave alike.
    GetDataFromReact(std::string(kChatMessage));
}

void InfoFromReact::EnterIslandMode() {
    GetDataFromReact(std::string(kIslandMessage));
}

void InfoFromReact::ExitChatMode() {
    // Sends the lobby target, so depending on the current state it can also leave island mode or
    // the fitting room.
    GetDataFromReact(std::string(kLobbyMessage));
}

// ---------------------------------------------------------------------------------------------------------
// User data

void InfoFromReact::GetUserDataFromReact(std::string json) {
    const ParsedMessage<data> parsed = ParseMessage<data>(json);
    if (parsed.failed) return;
    // The record reader skips a member of the wrong kind; a "user" that is no object would otherwise pass
    // as a message with no values at all.
    if (parsed.userIsNoObject) {
        Log::Error("User data ignored: \"user\" is not an object");
        return;
    }
    const data message = parsed.record.value_or(data{});
    // The API key comes before the token. All four parameters have the same type, so a swap would
    // still compile.
    ProcessUserDataFromReact(message.message_type, message.user.api_key, message.user.user_token,
                             message.user.lobby_wallpaper);
}

void InfoFromReact::ProcessUserDataFromReact(const std::optional<std::string>& datatype,
                                             const std::optional<std::string>& userAPIKEY,
                                             const std::optional<std::string>& userToken,
                                             const std::optional<std::string>& lobbyWallpaper) {
    if (!datatype || datatype->empty()) {
        Log::Info(kDataMissing);
        return;
    }
    // Other types are ignored without a log line; only a missing or empty type is reported.
    if (*datatype != "user_data") return;

    // An absent value keeps the earlier one, while an empty text overwrites it. Token and key must
    // be stored before the equipped-item request below is started.
    if (userToken) user::current_userToken = *userToken;
    if (userAPIKEY) user::current_APIKey = *userAPIKEY;
    if (lobbyWallpaper) {
        user::current_lobby_wallpaper = *lobbyWallpaper;
        // Text containing "http" takes the URL path; "ui/background/lobby/gradient_lightblue.png"
        // does not and is loaded as an asset key.
        if (lobbyWallpaper->find("http") != std::string::npos) {
            CheckStage();
        } else {
            CheackAddressableStage(*lobbyWallpaper);
        }
    }

    // Runs for every "user_data" message, even one without a wallpaper or one whose wallpaper
    // could not be applied.
    engine::GameObject* gameManager = world().Find("GameManager");
    if (!gameManager) return;
    auto* client = gameManager->GetComponent<ReceivingCostumeDataFromServer>();
    if (!client) return;
    RCDFSscript = client;
    ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(*this, client);
}

void InfoFromReact::CheckStage() {
    // Outside the main scene nothing is applied, but the wallpaper text stays in
    // `user::current_lobby_wallpaper`.
    if (ActiveSceneName() != kMainScene) return;
    engine::Component* loader = FindLobbyLoader();
    if (!loader) return;
    IL = loader;
    // Passes no argument, unlike the asset-key path, which hands its key to the loader.
    CallByName(*loader, "UpdateLobbyBG");
}

void InfoFromReact::CheackAddressableStage(const std::string& addressableBG) {
    if (ActiveSceneName() != kMainScene) return;
    engine::Component* loader = FindLobbyLoader();
    if (!loader) return;
    IL = loader;
    // The loader falls back to its own imageUrl; the key is all it needs from here.
    CallByName(*loader, "LoadAddressableAndApplyTexture", engine::MessageArg(addressableBG));
}

void InfoFromReact::UpdateString(std::string testing) {
    user::current_APIKey = testing;
    user::current_userToken = std::move(testing);
}

// ---------------------------------------------------------------------------------------------------------
// Test keys

std::string InfoFromReact::DefaultWallpaperMessage() {
    // Built on each call, unlike the other canned messages, because the storage base comes from
    // the current settings.
    engine::data::Json message = engine::data::Json::object();
    message["message_type"] = "user_data";
    message["user"]["lobby_wallpaper"] =
        engine::Settings::Current().ContentStorageBase() + std::string(kDefaultWallpaperPath);
    return engine::data::DumpJson(message);
}

void InfoFromReact::Update() {
    const engine::Input& input = engine::Input::Current();
    // Table order: several keys released in one frame are all handled, in this order.
    if (input.GetKeyUp(KeyCode::C)) GetDataFromReact(std::string(kChatMessage));
    if (input.GetKeyUp(KeyCode::I)) GetDataFromReact(std::string(kIslandMessage));
    if (input.GetKeyUp(KeyCode::L)) GetDataFromReact(std::string(kLobbyMessage));
    if (input.GetKeyUp(KeyCode::S)) {
        Log::Info("switching to Shop");
        GetDataFromReact(std::string(kShopMessage));
    }
    if (input.GetKeyUp(KeyCode::F)) GetDataFromReact(std::string(kFullscreenMessage));
    if (input.GetKeyUp(KeyCode::D)) GetDataFromReact(std::string(kPanelMessage));
    // The messages of Q and W carry only a wallpaper, so token and key keep their values, yet both
    // also request the equipped items.
    if (input.GetKeyUp(KeyCode::Q)) GetUserDataFromReact(DefaultWallpaperMessage());
    if (input.GetKeyUp(KeyCode::W)) GetUserDataFromReact(std::string(kGradientWallpaperMessage));
}

// ---------------------------------------------------------------------------------------------------------

engine::Component* InfoFromReact::FindLobbyLoader() const {
    // Walks from the companion to its "Background" child and on to the loader component. Any
    // missing step gives null, which both callers take as nothing to do.
    engine::GameObject* companion = world().Find("BEXO_v4(Clone)");
    if (!companion) return nullptr;
    engine::Transform* background = companion->transform()->Find("Background");
    if (!background) return nullptr;
    // The type is looked up by its registered name, as the loader is handled here only as a plain
    // component.
    const engine::ComponentType* loaderType = engine::ComponentRegistry::Find("ImageLoader");
    if (!loaderType) return nullptr;
    return background->gameObject()->GetComponent(*loaderType);
}

std::string_view InfoFromReact::ActiveSceneName() const {
    const engine::Scene* scene = world().sceneManager().GetActiveScene();
    // The view owns no text, so compare it at once and do not keep it across a scene change.
    // Without an active scene it is empty and matches neither scene name.
    return scene ? std::string_view(scene->name()) : std::string_view();
}
