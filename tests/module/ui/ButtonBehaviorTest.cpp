/*
 * Presses a ButtonBehavior under two platform settings and checks, through the HostBridge event
 * callback, that the tap text arrives on Android and not in the Linux editor.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/platform/Application.h"
#include "engine/platform/HostBridge.h"
#include "module/ui/ButtonBehavior.h"

namespace {

TEST(ButtonBehaviorTest, OnlyOnAndroidTheTapReachesTheHost) {
    engine::World world;
    auto* button = world.CreateGameObject("TestButton")->AddComponent<ButtonBehavior>();
    std::vector<std::string> received;
    engine::HostBridge::SetClassName(engine::Settings::Current().hostBridgeClass);
    engine::HostBridge::SetEventCallback([&](std::string_view text) { received.emplace_back(text); });

    // The editor press comes first, while the list is still empty; the final comparison then also
    // proves that the Android press sent exactly one text.
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
    button->ButtonPressed();
    EXPECT_TRUE(received.empty());
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    button->ButtonPressed();
    EXPECT_EQ(received, std::vector<std::string>{"The button has been tapped!"});
}

}  // namespace
