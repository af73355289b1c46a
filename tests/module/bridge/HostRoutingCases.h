#pragma once
// The host message routing as tables: message, scene showing, mode flags → callees reached (in order), the
// host bridge's own log lines, the shared user values and the equipped-item requests. Run them with
// HostBridgeFixture::CheckNavigationCase / CheckUserDataCase on any fixture that fills `calls`.
#include <ostream>
#include <string>
#include <vector>

namespace bridge_testing {

struct NavigationCase {
    std::string name;  // test name suffix: letters, digits and underscores
    std::string scene;
    bool isChat = false;
    bool isLobby = true;
    std::string text;
    std::vector<std::string> calls;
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
    std::vector<std::string> calls;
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
