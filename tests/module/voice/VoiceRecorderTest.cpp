/*
 * Runs the voice recorder on simulated microphone input and checks the WAV file it leaves behind.
 * The fixture points the application's data path at a temporary folder, and the tests step the
 * world so that the recorder sees a level, starts, times the silence, stops and saves. The file is
 * then read back byte by byte and also through sox. The last test calls the WAV writer directly,
 * without a recorder.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "engine/audio/Microphone.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "module/voice/SavWav.h"
#include "module/voice/VoiceRecorder.h"

namespace {

namespace fs = std::filesystem;

// Each char goes through unsigned char first: where char is signed, 0xFF would otherwise widen to
// 0xFFFFFFFF and overwrite the higher bytes in the OR.
std::uint32_t Le32(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}
std::uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// A file that cannot be opened gives an empty string, so a missing recording shows up as a size
// mismatch in the caller.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns what the command printed and drops its exit status. An empty result can also mean that
// the pipe could not be opened.
std::string RunCommand(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

class VoiceRecorderTest : public ::testing::Test {
protected:
    VoiceRecorderTest() {
        // Process id and random number keep test processes that run at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() /
                 ("recorder-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        engine::Application::SetPersistentDataPath(folder.string());
    }
    ~VoiceRecorderTest() override {
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        fs::remove_all(folder, ec);
    }
    // The device is set before the recorder is added, and the threshold is set before the first
    // step. A second call in the same test replaces the device and adds another recorder to the
    // same world.
    VoiceRecorder* Make(engine::MicrophoneFeed feed, float threshold = 0.02f) {
        world.Service<engine::Microphone>().UseSimulatedDevice("Simulated microphone", std::move(feed));
        auto* r = world.CreateGameObject("Recorder")->AddComponent<VoiceRecorder>();
        r->silenceThreshold = threshold;
        return r;
    }
    engine::ScopedLogCapture log;
    engine::World world;
    fs::path folder;
};

TEST_F(VoiceRecorderTest, ToneThenSilenceIsRecordedAndStoredAsTheWholeMinute) {
    std::string error;
    VoiceRecorder* r = Make(*engine::MicrophoneFeed::Parse("tone:440:1", error));
    world.StepFrames(2);
    EXPECT_EQ(r->microphone, "Simulated microphone");
    EXPECT_TRUE(log->Contains("Voice detected, starting recording..."));
    EXPECT_TRUE(r->isRecording);
    // About 2.5 s in, the one-second tone has been followed by roughly 1.5 s of silence, still
    // short of the two seconds that end a recording.
    world.StepSeconds(2.5);
    EXPECT_FALSE(log->Contains("Silence detected, stopping recording..."));
    world.StepSeconds(1);  // two seconds of silence after the tone
    EXPECT_TRUE(log->Contains("Silence detected, stopping recording..."));
    EXPECT_FALSE(r->isRecording);
    EXPECT_EQ(log->Count("Voice detected, starting recording..."), 1u);

    const fs::path file = folder / "userVoice.wav";
    const std::string bytes = ReadFile(file);
    // 60 s * 44100 = 2646000 samples of two bytes after the 44-byte header, although the world ran
    // for only about 3.5 s: the clip is saved at full length, not cut at the stop.
    ASSERT_EQ(bytes.size(), 44u + 2u * 2646000u);
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le16(bytes, 22), 1);
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(Le32(bytes, 28), 88200u);
    EXPECT_EQ(Le16(bytes, 32), 2);
    EXPECT_EQ(Le16(bytes, 34), 16);
    EXPECT_EQ(Le32(bytes, 40), 5292000u);
    // sox reads the header's numbers back.
    const std::string info = RunCommand("sox --i '" + file.string() + "' 2>&1");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("2646000 samples"), std::string::npos) << info;
}

TEST_F(VoiceRecorderTest, ALevelEqualToTheThresholdNeitherStartsNorCountsAsSilence) {
    // 0.25 is exact in float, and so is the mean of 256 of them.
    engine::MicrophoneFeed level;
    level.kind = engine::MicrophoneFeed::Kind::Samples;
    level.samplesRate = 100;
    // 600 samples at 100 per second are six seconds of constant level, longer than either run
    // below.
    level.samples.assign(600, 0.25f);
    VoiceRecorder* r = Make(level, 0.25f);
    world.StepSeconds(1);
    EXPECT_FALSE(r->isRecording);
    EXPECT_FLOAT_EQ(r->Level(), 0.25f);

    // Louder for the first second, then at the threshold: the recording starts and never stops.
    engine::MicrophoneFeed louder = level;
    // The first 100 samples are one second at this rate.
    std::fill(louder.samples.begin(), louder.samples.begin() + 100, 0.5f);
    r = Make(louder, 0.25f);
    // Leaves about three seconds at the threshold, more than the two that would stop the recording
    // if an equal level counted as silence.
    world.StepSeconds(4);
    EXPECT_TRUE(r->isRecording);
    EXPECT_EQ(r->silenceTimer, 0.0f);
    EXPECT_FALSE(log->Contains("Silence detected, stopping recording..."));
}

TEST_F(VoiceRecorderTest, WavWriterAppendsTheExtensionUnlessPresentAndWrapsLoudSamples) {
    auto clip = engine::AudioClip::Create("c", 3, 1, 8000);
    clip->SetData({1.5f, -1.5f, 0.5f}, 0);
    struct Case {
        std::string given;
        std::string written;
    };
    // The ending is compared without regard to case and only at the very end of the name;
    // otherwise .wav is added and nothing is replaced. The folders a to d are not made here, so
    // saving has to create them.
    for (const Case& c :
         {Case{"a/voice", "a/voice.wav"}, Case{"b/voice.WAV", "b/voice.WAV"},
          Case{"c/voice.Wav", "c/voice.Wav"}, Case{"d/voice.wav.txt", "d/voice.wav.txt.wav"}}) {
        ASSERT_TRUE(SavWav::Save((folder / c.given).string(), clip.get())) << c.given;
        EXPECT_TRUE(fs::exists(folder / c.written)) << c.given;
    }
    const std::string bytes = ReadFile(folder / "a/voice.wav");
    ASSERT_EQ(bytes.size(), 50u);
    // 1.5 * 32767 is cut to 49150, and 49150 - 65536 = -16386. This is the wrapping rule, not the
    // clamping one used for streaming.
    EXPECT_EQ(static_cast<std::int16_t>(Le16(bytes, 44)), -16386);  // 49150 does not fit and wraps
    EXPECT_EQ(static_cast<std::int16_t>(Le16(bytes, 46)), 16386);
    EXPECT_EQ(static_cast<std::int16_t>(Le16(bytes, 48)), 16383);
    // Three samples are 6 data bytes, and 36 + 6 = 42.
    EXPECT_EQ(Le32(bytes, 4), 42u);
    EXPECT_EQ(Le32(bytes, 40), 6u);
    // A folder that cannot be made is an error, not a crash.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(SavWav::Save((folder / "file/under").string(), clip.get()));
}

}  // namespace
