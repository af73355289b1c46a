/*
 * Covers how the reported screen orientation is worked out from the requested one and the
 * device's. With auto-rotation the device leads, limited by the allowed flags; with a fixed
 * request the device is ignored.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/Screen.h"

namespace engine {
namespace {

class ScreenTest : public ::testing::Test {
protected:
    World world;  // holds the screen state, fresh from the defaults
};

TEST_F(ScreenTest, AutoRotationFollowsTheDeviceOnlyIntoAllowedOrientations) {
    using O = ScreenOrientation;
    Screen::SetOrientation(O::AutoRotation);
    // The one false flag shuts out PortraitUpsideDown.
    Screen::Autorotate() = AutorotateFlags{true, false, true, true};
    // The steps run in sequence on the same state: the second one shows LandscapeLeft only because
    // the first left it there.
    const std::pair<O, O> steps[] = {
        {O::LandscapeLeft, O::LandscapeLeft},
        {O::PortraitUpsideDown, O::LandscapeLeft},  // not allowed: keeps the last allowed one
        {O::Portrait, O::Portrait},
        {O::LandscapeRight, O::LandscapeRight},
    };
    for (const auto& [device, shown] : steps) {
        Screen::SetDeviceOrientation(device);
        EXPECT_EQ(Screen::Orientation(), shown);
    }
}

TEST_F(ScreenTest, FixedOrientationIgnoresTheDevice) {
    Screen::SetOrientation(ScreenOrientation::Portrait);
    Screen::SetDeviceOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::Orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(Screen::RequestedOrientation(), ScreenOrientation::Portrait);
    // The default size is upright, and turning the device to landscape does not swap width and
    // height.
    EXPECT_EQ(Screen::Width(), 1080);
    EXPECT_EQ(Screen::Height(), 1920);
}

}  // namespace
}  // namespace engine
