#pragma once
// The host app's entry on "GameManager": parses navigation and user-data messages, keeps the shared user
// values and routes navigation to the modes, the fitting room and the scene controller. Each frame it also
// turns released test keys into canned messages (desktop testing). Main thread: the host's calls arrive
// between frames through the world's host inbox.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"

class ChatModeController;
class DeafultModeController;
class FiitingRoomController;
class ReceivingCostumeDataFromServer;
class SceneController;

class InfoFromReact : public engine::Component {
    ENGINE_COMPONENT(InfoFromReact, engine::Component)

public:
    static void Describe(engine::TypeBuilder<InfoFromReact>& t);

    // Navigation message.
    struct JsonObject {
        std::optional<std::string> message_type;
        std::optional<std::string> target;
        std::optional<std::string> fullscreen;
        ENGINE_FIELDS(message_type, target, fullscreen)
    };

    // User-data message, nested record `user`; its statics are the shared user values, alive for the run.
    struct user {
        std::optional<std::string> user_token;
        std::optional<std::string> api_key;
        std::optional<std::string> lobby_wallpaper;
        ENGINE_FIELDS(user_token, api_key, lobby_wallpaper)

        static inline std::string current_userToken;
        static inline std::string current_APIKey;
        static inline std::string current_lobby_wallpaper;
    };

    // User-data message.
    struct data {
        std::optional<std::string> message_type;
        InfoFromReact::user user;
        ENGINE_FIELDS(message_type, user)
    };

    // Host texts are short; anything longer is refused by the parser before it builds anything.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

    // The costume service client last used for the equipped-item request.
    engine::Ref<ReceivingCostumeDataFromServer> RCDFSscript;
    // A UI group; not used.
    engine::Ref<engine::Component> debugImg;
    // Not used: routing goes through the scene controller's Instance.
    engine::Ref<SceneController> SC;
    engine::Ref<ChatModeController> CMC;
    // Handed over by the companion's fitting-room set-up.
    engine::Ref<FiitingRoomController> FRC;
    engine::Ref<DeafultModeController> DMC;
    // The lobby background loader last used (a component registered as "ImageLoader").
    engine::Ref<engine::Component> IL;

    // Host entries.
    void GetDataFromReact(std::string json);
    void GetUserDataFromReact(std::string json);

    // Button entries: canned navigation messages.
    void EnterChatMode();
    void EnterIslandMode();
    void ExitChatMode();
    // Testing entry: sets both the API key and the user token.
    void UpdateString(std::string testing);

    void RouteProcessNavigation(const std::optional<std::string>& datatype,
                                const std::optional<std::string>& target,
                                const std::optional<std::string>& fullscreen);
    void ProcessNavigationScene(const std::string& datatype, const std::string& target);
    void ProcessNavigationWithFullscreen(const std::string& datatype, const std::string& target,
                                         const std::string& fullscreen);
    void ProcessUserDataFromReact(const std::optional<std::string>& datatype,
                                  const std::optional<std::string>& userAPIKEY,
                                  const std::optional<std::string>& userToken,
                                  const std::optional<std::string>& lobbyWallpaper);
    // Applies a wallpaper URL, respectively an asset key, through the lobby background loader.
    void CheckStage();
    void CheackAddressableStage(const std::string& addressableBG);

    void Update() override;

    // The canned user-data message of test key Q: the default wallpaper on the content storage.
    static std::string DefaultWallpaperMessage();

private:
    void ResolveModeControllers();
    engine::Component* FindLobbyLoader() const;
    std::string_view ActiveSceneName() const;
};
