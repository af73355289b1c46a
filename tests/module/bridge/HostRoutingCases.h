#pragma once
// The host message routing as tables: message, scene showing, the companion's mode → what the callees did
// (in the order seen), the host bridge's own log lines, the shared user values and the equipped-item
// requests. Run them with HostBridgeFixture::CheckNavigationCase / CheckUserDataCase.
#include <ostream>
#include <string>
#include <vector>

namespace bridge_testing {

// The main scene's companion before the message: in the lobby, in chat (entered from the lobby), or on the
// island (reached from the lobby). The mode flags follow.
enum class Mode { Lobby, Chat, Island };

struct NavigationCase {
    std::string name;  // test name suffix: letters, digits and underscores
    std::string scene;
    Mode mode = Mode::Lobby;
    std::string text;
    std::vector<std::string> effects;
    std::vector<std::string> logLines;
};

// The shared user values before each user-data case.
inline constexpr const char* kSeedToken = "seed-token";
inline constexpr const char* kSeedKey = "seed-key";
inline constexpr const char* kSeedWallpaper = "seed-wallpaper";

struct UserDataCase {
    std::string name;
    std::string scene;
    std::string text;
    std::string token;  // the shared values afterwards
    std::string key;
    std::string wallpaper;
    std::vector<std::string> effects;
    std::vector<std::string> logLines;
    int equippedItemRequests = 0;
};

std::vector<NavigationCase> NavigationCases();
std::vector<UserDataCase> UserDataCases();

inline void PrintTo(const NavigationCase& c, std::ostream* os) {
    *os << c.name << ": " << c.text;
}
inline void PrintTo(const UserDataCase& c, std::ostream* os) {
    *os << c.name << ": " << c.text;
}

}  // namespace bridge_testing
