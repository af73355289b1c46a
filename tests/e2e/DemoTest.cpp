// `make run`'s story, played fast through scripts/run-demo with the built player and service: the stored
// costume restored in the lobby, an outfit tap recorded by the service and worn back in the lobby, a chat
// animation command, six pokes, and no error line on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& fragment) {
    size_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

TEST(Demo, TheFastDemoTellsTheModulesStoryWithoutAnError) {
    const fs::path dir = fs::temp_directory_path() / ("companion-demo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "cd '" + std::string(COMPANION_SOURCE_DIR) + "' && DEMO_RUN_DIR='" +
                                dir.string() + "' PLAYER_FLAGS=--fast timeout 120 bash scripts/run-demo '" +
                                std::string(COMPANION_BINARY_DIR) + "' >'" + (dir / "out.txt").string() +
                                "' 2>'" + (dir / "err.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "err.txt");
    const std::string err = ReadFile(dir / "err.txt");
    const std::string service = ReadFile(dir / "costume-service.log");

    // Without a GL display each screenshot line says it could not draw; that is the only error allowed.
    size_t errors = 0;
    const bool renderingOff = Count(err, "Rendering is off") > 0;
    for (size_t at = err.find("[error]"); at != std::string::npos; at = err.find("[error]", at + 1)) {
        const std::string line = err.substr(at, err.find('\n', at) - at);
        if (!renderingOff || line.find("rendering is off") == std::string::npos) ++errors;
    }
    EXPECT_EQ(errors, 0u) << err;
    // The user data went first and waited for "GameManager"; no request went out without credentials.
    EXPECT_EQ(Count(err, "Host message for 'GameManager.GetUserDataFromReact' waits"), 1u);
    EXPECT_EQ(Count(service, "GET /api/bexo-ingame/equipped-item 401"), 0u) << service;
    // The lobby puts on the stored cat; the outfit tap is recorded (run-demo stored the cat the same way).
    const size_t firstRestore = err.find("Mat_BEXO_RightFinger    ");
    ASSERT_NE(firstRestore, std::string::npos) << err;
    EXPECT_EQ(err.compare(firstRestore, 36, "Mat_BEXO_RightFinger    Cat_Material"), 0)
        << err.substr(firstRestore, 60);
    EXPECT_EQ(Count(service, "POST /api/bexo-ingame/equipped-item 200"), 2u) << service;
    // Back in the lobby the last restore wears what the tap chose.
    const size_t lastRestore = err.rfind("Mat_BEXO_RightFinger    ");
    EXPECT_NE(err.compare(lastRestore, 36, "Mat_BEXO_RightFinger    Cat_Material"), 0);
    EXPECT_EQ(Count(err, "{ \"animation\":\"thinking\" }"), 1u);
    EXPECT_EQ(Count(err, "[PlayerTouchHandler] Poke detected!"), 6u);
    EXPECT_EQ(Count(err, "(Tag: Player) at "), 6u);
    EXPECT_NE(ReadFile(dir / "out.txt").find("scene_loaded"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
