/*
 * Records from a simulated microphone into clips while the world is stepped, and checks the write
 * position, the end of a recording and the samples written. A test names its device first, then
 * starts a recording, moves the clock and asks about it; the last one begins with no device at
 * all. An empty device name reaches the simulated one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

TEST(Microphone, PositionFollowsTheClockAndWrapsInALoopingClip) {
    World world;
    auto& mic = world.Service<Microphone>();
    mic.UseSimulatedDevice("Sim", MicrophoneFeed{});
    auto clip = mic.Start("", true, 2, 1000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 2000);
    EXPECT_EQ(mic.GetPosition(""), 0);
    world.StepFrames(3, 0.25);
    EXPECT_EQ(mic.GetPosition(""), 750);
    EXPECT_EQ(mic.GetPosition("Sim"), 750);
    world.StepFrames(6, 0.25);  // 2.25 s into a 2 s ring
    // 2.25 s at 1000 Hz is 2250 samples, and taking off the ring's 2000 leaves 250.
    EXPECT_EQ(mic.GetPosition(""), 250);
    EXPECT_TRUE(mic.IsRecording(""));
    // 1/60 s frames at 16 kHz: one second lands exactly on 16000.
    auto ring = mic.Start("", true, 20, 16000);
    world.StepFrames(60);
    // A frame is worth 266.67 samples, so rounding down in each one would end at 15960.
    EXPECT_EQ(mic.GetPosition(""), 16000);
}

TEST(Microphone, OneShotRecordingStopsAtTheClipsEndAndEndStopsAnyRecording) {
    World world;
    auto& mic = world.Service<Microphone>();
    mic.UseSimulatedDevice("Sim", MicrophoneFeed{});
    auto clip = mic.Start("Sim", false, 1, 100);
    world.StepFrames(9, 0.1);
    EXPECT_TRUE(mic.IsRecording("Sim"));
    EXPECT_EQ(mic.GetPosition("Sim"), 90);
    world.StepFrames(2, 0.1);
    EXPECT_FALSE(mic.IsRecording("Sim"));
    EXPECT_EQ(mic.GetPosition("Sim"), 0);
    // Held in a variable so that End, and not a dropped clip, is what stops this recording.
    auto again = mic.Start("Sim", true, 1, 100);
    world.Step(0.1);
    mic.End("Sim");
    EXPECT_FALSE(mic.IsRecording("Sim"));
    // Dropping the clip ends the recording too.
    auto dropped = mic.Start("Sim", true, 1, 100);
    dropped.reset();
    world.Step(0.1);
    EXPECT_FALSE(mic.IsRecording("Sim"));
}

TEST(Microphone, ToneFeedWritesTheToneThenSilence) {
    World world;
    auto& mic = world.Service<Microphone>();
    std::string error;
    auto feed = MicrophoneFeed::Parse("tone:25:0.5", error);
    ASSERT_TRUE(feed) << error;
    mic.UseSimulatedDevice("Sim", *feed);
    auto clip = mic.Start("", false, 1, 1000);
    world.StepFrames(10, 0.1);
    const auto& data = clip->data();
    EXPECT_NEAR(data[0], 0.0f, 1e-6f);
    // One period is 40 samples, so the peak falls on sample 10 and the trough on 30; the tone
    // lasts 0.5 s, which leaves silence from sample 500.
    EXPECT_NEAR(data[10], 0.5f, 1e-4f);  // a quarter period of 25 Hz at 1 kHz
    EXPECT_NEAR(data[30], -0.5f, 1e-4f);
    for (int i = 500; i < 1000; ++i) ASSERT_EQ(data[static_cast<size_t>(i)], 0.0f) << i;
}

TEST(Microphone, WithoutADeviceNothingRecordsAndBadFeedsAreRefused) {
    World world;
    ScopedLogCapture log;
    auto& mic = world.Service<Microphone>();
    EXPECT_TRUE(mic.devices().empty());
    EXPECT_FALSE(mic.Start("", true, 1, 16000));
    EXPECT_FALSE(mic.IsRecording(""));
    EXPECT_EQ(mic.GetPosition(""), 0);
    // The one warning is from Start; asking for the state or position without a device stays
    // quiet.
    EXPECT_EQ(log->CountLevel(LogLevel::Warning), 1u);
    mic.UseSimulatedDevice("Sim", MicrophoneFeed{});
    EXPECT_FALSE(mic.Start("Other", true, 1, 16000));
    for (const char* spec : {"tone:", "tone:abc", "tone:-5", "tone:440:0", "/no/such/file.wav"}) {
        std::string error;
        EXPECT_FALSE(MicrophoneFeed::Parse(spec, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

}  // namespace
}  // namespace engine
