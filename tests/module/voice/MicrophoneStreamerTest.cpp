/*
 * Runs a MicrophoneStreamer against a voice service peer and a simulated microphone, and checks
 * what it sends, drops and logs. Each test starts a peer, adds the streamer through Make and moves
 * the world's clock on in 0.1 s steps. Results are read from the captured log, the streamer's read
 * position and the peer's statistics. Network events arrive at their own pace, so the tests wait
 * for a log line or a statistic before they check anything that depends on one.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "engine/audio/Microphone.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/MicrophoneStreamer.h"
#include "support/VoiceServicePeer.h"

namespace {

using testsupport::VoiceServicePeer;

constexpr const char* kSending = "Sending audio input payload: ";
constexpr const char* kNotOpen = "WebSocket connection is not open. Current state: ";

// A reverse find that starts at position 0 can match only at the very beginning, so this is a
// starts-with test. The comparison yields 1 or 0, which is added to the count.
size_t CountPrefix(engine::CaptureLogSink& log, std::string_view prefix) {
    size_t n = 0;
    for (const auto& t : log.Texts()) n += t.rfind(prefix, 0) == 0;
    return n;
}

class MicrophoneStreamerTest : public ::testing::Test {
protected:
    // The simulated device is installed before the component is added, so the streamer finds it
    // from the start. The feed text must parse, because the result is dereferenced directly.
    MicrophoneStreamer* Make(const char* feed = "tone:440") {
        std::string error;
        world.Service<engine::Microphone>().UseSimulatedDevice("Simulated microphone",
                                                               *engine::MicrophoneFeed::Parse(feed, error));
        return world.CreateGameObject("VoiceStreamer")->AddComponent<MicrophoneStreamer>();
    }
    void StepSeconds(double seconds) { world.StepSeconds(seconds, 0.1); }

    // Declared before the world, so it is constructed first and destroyed last, and still exists
    // while the world is torn down.
    engine::ScopedLogCapture log;
    engine::World world;
};

TEST_F(MicrophoneStreamerTest, SendsOneChunkPerWholeSecondAndWrapsTheReadPosition) {
    VoiceServicePeer peer;
    MicrophoneStreamer* s = Make();
    // The ring holds 20 seconds of audio at 16000 samples per second: 20 x 16000 = 320000.
    EXPECT_EQ(s->_totalMicSamples, 320000);
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("Connection opened"); }));
    StepSeconds(0.9);
    EXPECT_EQ(CountPrefix(log.sink(), kSending), 0u);  // fewer than 16000 new samples send nothing
    EXPECT_EQ(s->_lastReadPosition, 0);
    StepSeconds(0.1);
    EXPECT_EQ(CountPrefix(log.sink(), kSending), 1u);
    EXPECT_EQ(s->_lastReadPosition, 16000);
    // One second has been read already, so 18 more give 19 x 16000 = 304000, one chunk short of
    // the end of the ring.
    StepSeconds(18);
    EXPECT_EQ(s->_lastReadPosition, 304000);
    StepSeconds(1);  // the writer wraps to 0: available is 16000
    EXPECT_EQ(s->_micPosition, 0);
    EXPECT_EQ(s->_lastReadPosition, 0);
    EXPECT_EQ(CountPrefix(log.sink(), kSending), 20u);
    EXPECT_EQ(CountPrefix(log.sink(), kNotOpen), 0u);

    // Every second arrived as a valid 16000-sample WAV; the continuous tone was answered every 5 s.
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return peer.server().Stats().audioInputs == 20; }))
        << ::testing::PrintToString(peer.Lines());
    // Twenty seconds of tone with an answer every 5 s make four complete replies.
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(
        world, [&] { return CountPrefix(log.sink(), R"({"type":"assistant_end")") == 4; }));
    const auto stats = peer.server().Stats();
    EXPECT_EQ(stats.wavChunksOf16000, 20u);
    EXPECT_DOUBLE_EQ(stats.secondsReceived, 20.0);
    EXPECT_EQ(stats.errors, 0u);
    EXPECT_TRUE(log->ContainsSubstring(R"("content":"I heard you speak for 5.0 seconds. Tell me more.")"));
    for (const char* kind : {R"({"type":"user_message")", R"({"type":"assistant_message")"})
        EXPECT_EQ(CountPrefix(log.sink(), kind), 4u) << kind;
    // Each reply has two sentences, so four replies give 4 x 2 = 8 audio outputs.
    EXPECT_EQ(CountPrefix(log.sink(), R"({"type":"audio_output")"), 8u);  // one per sentence
}

TEST_F(MicrophoneStreamerTest, ChunksWhileConnectingAreDroppedWithOneErrorEach) {
    // A listener that takes the connection and never answers the TLS handshake.
    VoiceServicePeer peer;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind, and getsockname reads it back
    // for the settings below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket listens but accept is never called: the TCP connection completes in the backlog,
    // while the handshake on top of it gets no reply.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    engine::Settings settings = engine::Settings::Current();
    settings.voiceServiceHost = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    engine::Settings::SetCurrent(settings);

    MicrophoneStreamer* s = Make();
    StepSeconds(3);
    EXPECT_EQ(log->Count(std::string(kNotOpen) + "Connecting"), 3u);
    EXPECT_EQ(CountPrefix(log.sink(), kSending), 0u);
    // The read position moves on although nothing was sent: 3 x 16000 = 48000. Dropped audio is
    // therefore not kept for a later send.
    EXPECT_EQ(s->_lastReadPosition, 48000);
    EXPECT_EQ(s->ws->State(), engine::WebSocketState::Connecting);
    ::close(listener);
}

TEST_F(MicrophoneStreamerTest, AfterTheServiceClosesEveryChunkLogsClosedAndNoReconnectHappens) {
    VoiceServicePeer peer;
    MicrophoneStreamer* s = Make();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("Connection opened"); }));
    StepSeconds(1);
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return peer.server().Stats().audioInputs == 1; }));
    peer.server().CloseAll();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("Connection closed"); }));
    EXPECT_TRUE(log->Contains("Normal"));
    StepSeconds(3);
    EXPECT_EQ(log->Count(std::string(kNotOpen) + "Closed"), 3u);
    // One chunk delivered before the close and three dropped after it: 4 x 16000 = 64000.
    EXPECT_EQ(s->_lastReadPosition, 64000);  // capture goes on
    EXPECT_EQ(peer.server().Stats().connections, 1u);
    // Equal to the number of not-open lines, so the orderly close itself logs no error.
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 3u);
}

TEST_F(MicrophoneStreamerTest, RefusedKeyAndUntrustedCertificateAreLoggedWithoutTheKey) {
    VoiceServicePeer peer;
    const std::string wrongKey = "WRONGkeyWRONGkeyWRONGkeyWRONGkeyWRONGkeyWRONGkey";
    struct Case {
        const char* name;
        bool wrongKey;
        bool trusted;
        const char* error;
    };
    for (const Case& c : {Case{"wrong key", true, true, "Error: WebSocket upgrade refused: HTTP 401"},
                          Case{"untrusted", false, false, "Error: TLS certificate not trusted"}}) {
        engine::Settings settings = engine::Settings::Current();
        // Kept so that each case starts from the peer's own settings and not from the previous
        // case's changes.
        const engine::Settings before = settings;
        if (c.wrongKey) settings.voiceApiKey = engine::data::Secret(wrongKey);
        if (!c.trusted) settings.voiceServiceCaFile.clear();
        engine::Settings::SetCurrent(settings);
        // Without this the second case would find the first case's closing line and stop waiting
        // at once.
        log->Clear();
        MicrophoneStreamer* s = Make();
        ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return log->Contains("Connection closed"); }))
            << c.name;
        EXPECT_TRUE(log->ContainsSubstring(c.error)) << c.name;
        EXPECT_FALSE(log->Contains("Connection opened")) << c.name;
        // Both keys are searched for, since the first case connects with the wrong one and the
        // second with the peer's own.
        for (const auto& line : log->Texts()) {
            EXPECT_EQ(line.find(wrongKey), std::string::npos) << line;
            EXPECT_EQ(line.find(VoiceServicePeer::kApiKey), std::string::npos) << line;
        }
        // The streamer goes before the settings are put back, so the next case runs with a single
        // streamer in the world.
        world.DestroyImmediate(s->gameObject());
        engine::Settings::SetCurrent(before);
    }
}

}  // namespace
