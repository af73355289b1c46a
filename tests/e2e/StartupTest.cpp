// The start-up chain with the embedded content: bootstrap downloads, the loading scene's loader, both
// content scenes side by side, the companion spawned in each.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace {

namespace fs = std::filesystem;

companion::CompanionOptions HeadlessOptions(const fs::path& root) {
    return embedded::Options(root);
}

// Runs frames until the log shows `line` or the frame budget is spent.
bool RunUntil(companion::Companion& c, engine::CaptureLogSink& log, const std::string& line, int frames) {
    for (int i = 0; i < frames; ++i) {
        c.Tick();
        if (log.Contains(line)) return true;
    }
    return false;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("companion-startup-" + std::to_string(::getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Startup, ColdThenWarmCacheReachesBothScenesWithTheCompanionSpawned) {
    for (int run = 0; run < 2; ++run) {
        engine::ScopedLogCapture log;
        companion::Companion c(HeadlessOptions(root));
        ASSERT_TRUE(RunUntil(c, log.sink(), "✅ Finished loading and switching scenes.", 600)) << run;
        auto& sm = c.world().sceneManager();
        ASSERT_NE(sm.GetSceneByName("MainScene"), nullptr);
        ASSERT_NE(sm.GetSceneByName("FittingRoom_Scene"), nullptr);
        EXPECT_EQ(sm.GetSceneByName("LoadingScene"), nullptr);
        EXPECT_EQ(sm.GetActiveScene()->name(), "MainScene");
        for (int i = 0; i < 10; ++i) c.Tick();
        engine::GameObject* bexo = c.world().Find("BEXO_v4(Clone)");
        ASSERT_NE(bexo, nullptr);
        EXPECT_EQ(bexo->scene()->name(), "MainScene");
        EXPECT_TRUE(log->Contains("✅ All downloads completed."));
    }
}

}  // namespace
