// The other members of the voice streamer family against the reference voice service: their log wording,
// their cadence and what reaches the service.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/audio/Microphone.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/MicrophoneStreamerBase64.h"
#include "module/voice/TestingNewStream.h"
#include "module/voice/VoiceStreamer.h"
#include "module/voice/VoiceStreaming.h"
#include "module/voice/WebSocketAudioClient.h"
#include "module/voice/WebSocketAudioStreamer.h"
#include "support/VoiceServicePeer.h"

namespace {

using testsupport::VoiceServicePeer;

// The search is anchored at position 0, so a line that merely contains the prefix further in is
// not counted.
size_t CountPrefix(engine::CaptureLogSink& log, std::string_view prefix) {
    size_t n = 0;
    for (const auto& t : log.Texts()) n += t.rfind(prefix, 0) == 0;
    return n;
}

// One row of the family table. The component type is a template argument and cannot be stored as
// data, so each row carries a function that adds its own type.
struct Member {
    const char* name;
    std::function<engine::Component*(engine::GameObject*)> add;
    const char* openLine;
    // Must match one log line per send, because the test compares this count with the number of
    // messages the service received.
    const char* sendPrefix;
    bool wav;  // the service sees WAV chunks
    // Sends its whole 10 s clip every frame, as its family table says: more than the socket's backlog cap
    // lets through, so some sends are refused (and logged as such) and the service gets fewer than were sent.
    bool floods = false;
};

TEST(StreamerFamily, EachMemberOpensItsOwnSocketAndSendsInItsOwnWording) {
    // The 5464 in the WebSocketAudioStreamer row pins its payload size as well as its wording:
    // 1366 base64 groups of four characters, which is what 4096 to 4098 bytes encode to.
    const Member members[] = {
        {"TestingNewStream", [](engine::GameObject* g) { return g->AddComponent<TestingNewStream>(); },
         "Connection opened", R"({"type": "audio_input", "data": ")", true},
        {"VoiceStreaming", [](engine::GameObject* g) { return g->AddComponent<VoiceStreaming>(); },
         "Connection opened", "Base64 Audio Length: ", false},
        {"MicrophoneStreamerBase64",
         [](engine::GameObject* g) { return g->AddComponent<MicrophoneStreamerBase64>(); },
         "Connection opened", "Sending audio input payload: ", false},
        {"WebSocketAudioStreamer",
         [](engine::GameObject* g) { return g->AddComponent<WebSocketAudioStreamer>(); },
         "WebSocket connection opened.", "Base64 Audio Length: 5464", false},
        {"WebSocketAudioClient",
         [](engine::GameObject* g) { return g->AddComponent<WebSocketAudioClient>(); }, "Connection opened!",
         "Sending audio input payload: ", false, true},
    };
    for (const Member& m : members) {
        // Log, world and service are new for each member, so the counts below start at zero and
        // one member's lines cannot be taken for another's.
        engine::ScopedLogCapture log;
        engine::World world;
        VoiceServicePeer peer;
        std::string error;
        // The device has to be in place before the component is added, since a member may look for
        // a microphone while it is being added, as the test without one shows.
        world.Service<engine::Microphone>().UseSimulatedDevice(
            "Simulated microphone", *engine::MicrophoneFeed::Parse("tone:440", error));
        m.add(world.CreateGameObject(m.name));
        ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains(m.openLine); })) << m.name;
        world.StepSeconds(1.5, 0.1);
        // Taken before the waits below, so it covers the sends logged up to the end of the 1.5 s.
        const size_t sent = CountPrefix(log.sink(), m.sendPrefix);
        EXPECT_GT(sent, 0u) << m.name;
        if (m.floods) {
            // The service gets what went through; every error line is a refusal, one per run of them.
            ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] {
                return peer.server().Stats().audioInputs > 0;
            })) << m.name;
            const size_t refusals = CountPrefix(log.sink(), "WebSocket send refused: ");
            EXPECT_GT(refusals, 0u) << m.name;
            // Equal counts mean that no error other than a refusal was logged.
            EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), refusals) << m.name;
            // Counts the sends again instead of using the earlier number, so that those logged
            // during the wait are included.
            EXPECT_LT(refusals, CountPrefix(log.sink(), m.sendPrefix)) << m.name;
            EXPECT_EQ(peer.server().Stats().errors, 0u) << m.name;
            continue;
        }
        // Equality ties the log to the traffic: a send that was logged twice, or logged and then
        // lost, keeps the two numbers apart and the wait fails.
        ASSERT_TRUE(
            VoiceServicePeer::WaitUntil(world, [&] { return peer.server().Stats().audioInputs == sent; }))
            << m.name << " sent " << sent << ", service got " << peer.server().Stats().audioInputs;
        const auto stats = peer.server().Stats();
        EXPECT_EQ(stats.errors, 0u) << m.name;
        // All or nothing: a WAV member must have a header on each chunk, and the others must not
        // send a single one.
        EXPECT_EQ(stats.wavChunks, m.wav ? sent : 0u) << m.name;
        // One connection for the whole run also shows that the member did not drop its socket and
        // reconnect.
        EXPECT_EQ(stats.connections, 1u) << m.name;
        EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u) << m.name;
    }
}

TEST(StreamerFamily, TestingNewStreamSendsWhatWasRecordedEveryQuarterSecondOrSo) {
    engine::ScopedLogCapture log;
    engine::World world;
    VoiceServicePeer peer;
    world.Service<engine::Microphone>().UseSimulatedDevice("Simulated microphone", engine::MicrophoneFeed{});
    auto* s = world.CreateGameObject("T")->AddComponent<TestingNewStream>();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("Connection opened"); }));
    world.StepSeconds(2.0, 0.01);
    // Eight messages for two seconds of stepping is one per 0.25 s.
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return peer.server().Stats().audioInputs >= 8; }));
    // Each read takes everything since the last one; after the 1 s ring wraps, reading restarts at 0.
    const double seconds = peer.server().Stats().secondsReceived;
    // More than one second shows that reading went on after the ring wrapped. At most two shows
    // that audio is not sent again: eight messages that each held the whole ring would come to 8
    // s.
    EXPECT_GT(seconds, 1.0);
    EXPECT_LE(seconds, 2.0);
    EXPECT_LT(s->lastPosition, 44100);
}

TEST(StreamerFamily, WithoutAMicrophoneTheWindowStreamerSaysSoAndRecordsNothing) {
    engine::ScopedLogCapture log;
    engine::World world;
    VoiceServicePeer peer;
    // No simulated device is set up in this world, which is what makes the microphone missing.
    auto* s = world.CreateGameObject("W")->AddComponent<WebSocketAudioStreamer>();
    // Checked before any step, so the message has to be logged while the component is being added.
    EXPECT_TRUE(log->Contains("No microphone detected!"));
    EXPECT_FALSE(s->isStreaming);
    // The socket opens even though there is nothing to record.
    ASSERT_TRUE(
        VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("WebSocket connection opened."); }));
    s->setEnabled(false);
    s->gameObject()->SetActive(false);
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(
        world, [&] { return log->ContainsSubstring("WebSocket connection closed: "); }));
}

TEST(StreamerFamily, VoiceStreamerUploadsTheWholeClipAsAFormPostAndLogsTheOutcome) {
    engine::ScopedLogCapture log;
    engine::World world;
    // A changed copy, so the other settings keep their values. It is installed before the
    // component is added, so that the upload goes to this address.
    engine::Settings settings = engine::Settings::Current();
    settings.uploadAddress = "http://127.0.0.1:1/upload";  // nothing listens there
    engine::Settings::SetCurrent(settings);
    world.Service<engine::Microphone>().UseSimulatedDevice("Simulated microphone", engine::MicrophoneFeed{});
    world.CreateGameObject("V")->AddComponent<VoiceStreamer>();
    // Pins the exact text, including the space after the colon, which the compact audio_input
    // message does not have.
    EXPECT_EQ(VoiceStreamer::UploadBody("QUJD"), R"({"audioData": "QUJD"})");
    // With nothing listening the upload can only fail, so this covers the error outcome and not a
    // successful one.
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(
        world, [&] { return log->ContainsSubstring("Error uploading audio: "); }));
}

}  // namespace
