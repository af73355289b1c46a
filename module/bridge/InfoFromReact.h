#pragma once
// The host app's entry on "GameManager": parses navigation and user-data messages, keeps the shared user
// values and routes navigation to the modes, the fitting room and the scene controller.
// (The message handling itself lands with the host bridge; this header already carries the shared user
// values that the costume service client reads.)
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"

class InfoFromReact : public engine::Component {
    ENGINE_COMPONENT(InfoFromReact, engine::Component)

public:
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
};
