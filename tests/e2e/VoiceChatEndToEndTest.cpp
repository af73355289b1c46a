// The shipped main scene's voice chat through the player: its MicrophoneStreamer against the reference
// voice service over TLS on loopback, and its VoiceRecorder storing an utterance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/PlayerProcess.h"
#include "support/VoiceServicePeer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::VoiceServicePeer;

// Splits on line feeds with getline, so a last piece without one still counts as a line, while a
// final line feed adds no empty line; an empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// rfind with start position 0 can match only at the very start, so this tests the beginning of
// each line without scanning the rest; the comparison adds 1 or 0.
size_t CountPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
    size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

class VoiceChatEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the running test's name are both part of the path, so test processes
        // running side by side do not delete each other's data.
        folder =
            fs::temp_directory_path() / ("companion-voice-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder under the same name; a stored
        // recording in it would satisfy the recorder test wrongly.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The player in real time for `seconds`, pointed at the peer through its environment; the log lines.
    std::vector<std::string> RunPlayer(const VoiceServicePeer& peer, const std::string& microphone,
                                       int seconds, const std::string& voiceReplies = "") {
        // Read here and not earlier because the peer puts its address, key and CA file into the
        // current settings; a caller must therefore construct its VoiceServicePeer before calling,
        // which the otherwise unused parameter enforces.
        const engine::Settings s = engine::Settings::Current();
        std::vector<std::pair<std::string, std::string>> env{
            {"COMPANION_VOICE_SERVICE_HOST", s.voiceServiceHost},
            {"COMPANION_VOICE_API_KEY", s.voiceApiKey.Reveal()},
            {"COMPANION_VOICE_CONFIG_ID", s.voiceConfigId},
            {"COMPANION_VOICE_SERVICE_CA_FILE", s.voiceServiceCaFile.string()},
            {"COMPANION_DATA_FOLDER", (folder / "data").string()},
            {"COMPANION_CACHE_FOLDER", (folder / "cache").string()},
        };
        if (!voiceReplies.empty()) env.emplace_back("COMPANION_VOICE_REPLIES", voiceReplies);
        (void)peer;
        // For seconds = 8 the arguments ask for 8 seconds and the JSON line waits 9, so the wait
        // does not end before the run does.
        const e2e::PlayerProcessResult run = e2e::RunPlayerProcess(
            folder, {"--seconds", std::to_string(seconds), "--microphone", microphone},
            "{\"wait\":" + std::to_string(seconds + 1) + "}\n", std::chrono::seconds(90), env);
        // EXPECT and not ASSERT: a fatal assertion needs a void function, and the caller still
        // gets the log for its own messages.
        EXPECT_EQ(run.exitCode, 0);
        std::vector<std::string> lines;
        for (auto& l : Lines(run.err)) {
            // "[info] text" → "text"
            const size_t close = l.find("] ");
            // Only the first bracket pair goes: "[info] [ui] Message: x" becomes "[ui] Message:
            // x", which the transcript checks rely on. A line that does not start with a bracket
            // is kept whole.
            lines.push_back(l.rfind('[', 0) == 0 && close != std::string::npos ? l.substr(close + 2) : l);
        }
        return lines;
    }

    fs::path folder;
};

TEST_F(VoiceChatEndToEnd, ShippedSceneStreamsEachSecondOfAToneAndLogsTheReplies) {
    VoiceServicePeer peer;
    const auto log = RunPlayer(peer, "tone:440", 8);
    const std::string all = [&] {
        std::string s;
        // Payload lines carry a whole chunk of audio as text, so each line is cut to keep failure
        // messages readable.
        for (const auto& l : log) s += l.substr(0, 200) + "\n";
        return s;
    }();
    // Exactly one, so a connection that was lost and opened again fails the test.
    EXPECT_EQ(CountPrefix(log, "Connection opened"), 1u) << all;
    const size_t sent =
        CountPrefix(log, "Sending audio input payload: {\"type\":\"audio_input\",\"data\":\"");
    const size_t dropped = CountPrefix(log, "WebSocket connection is not open. Current state: Connecting");
    // The start-up takes a moment before the main scene (and its streamer) exists; then one chunk a second.
    EXPECT_GE(sent + dropped, 5u) << all;
    // Eight seconds at one chunk a second can give no more than 8; the lower bound of 5 leaves
    // three seconds for the start-up.
    EXPECT_LE(sent + dropped, 8u) << all;
    const auto stats = peer.server().Stats();
    // Only sent chunks may reach the service. Each lasts one second, so the input count, the chunk
    // count and the seconds received must all equal the same number.
    EXPECT_EQ(stats.audioInputs, sent);
    EXPECT_EQ(stats.wavChunksOf16000, sent);
    EXPECT_DOUBLE_EQ(stats.secondsReceived, static_cast<double>(sent));
    EXPECT_EQ(stats.errors, 0u);
    // Five seconds of tone make an utterance: each reply arrives as a log line equal to its frame.
    ASSERT_GE(stats.utterances, 1u) << all;
    EXPECT_GE(CountPrefix(log, R"({"type":"assistant_message")"), 1u) << all;
    EXPECT_GE(CountPrefix(log, R"({"type":"assistant_end"})"), 1u) << all;
    for (const auto& line : log) EXPECT_EQ(line.find(VoiceServicePeer::kApiKey), std::string::npos) << line;
}

TEST_F(VoiceChatEndToEnd, WithVoiceRepliesPlayTheSpokenReplyPlaysSentenceBySentenceAndItsTextIsShown) {
    VoiceServicePeer peer;
    const auto log = RunPlayer(peer, "tone:440:2", 12, "play");
    std::string all;
    for (const auto& l : log) all += l.substr(0, 160) + "\n";
    const auto at = [&](std::string_view prefix) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        // The long suffix matters: both returns of the lambda must deduce the same type.
        return -1L;
    };
    // The chunks made while the socket connects are dropped, so the utterance may be heard shorter.
    ASSERT_GE(at(R"({"type":"assistant_end"})"), 0) << all;
    const long first = at("Playing voice reply reply-1#0 (");
    const long second = at("Playing voice reply reply-1#1 (");
    // Needed before the comparison, since a missing first line gives -1 and any second line would
    // then pass as later.
    ASSERT_GE(first, 0) << all;
    EXPECT_GT(second, first) << all;
    EXPECT_GE(at("[ui] Message: I heard you speak for "), 0) << all;
    EXPECT_GE(at("[ui] Message: Hello, this is BEXO!"), 0) << all;  // the shipped transcript's greeting
    EXPECT_EQ(CountPrefix(log, "Voice reply"), 0u) << all;          // no error, nothing stopped or dropped
    for (const auto& line : log) {
        EXPECT_EQ(line.find(VoiceServicePeer::kApiKey), std::string::npos) << line;
    }
}

TEST_F(VoiceChatEndToEnd, ShippedRecorderStoresAToneThenSilenceAsUserVoice) {
    VoiceServicePeer peer;
    const auto log = RunPlayer(peer, "tone:440:1", 6);
    EXPECT_EQ(CountPrefix(log, "Voice detected, starting recording..."), 1u);
    EXPECT_EQ(CountPrefix(log, "Silence detected, stopping recording..."), 1u);
    const fs::path file = folder / "data" / "userVoice.wav";
    ASSERT_TRUE(fs::exists(file));
    std::string info;
    {
        // The deleter closes the pipe at the end of the block. If popen fails, the loop is
        // skipped, info stays empty and the checks below fail.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            ::popen(("sox --i '" + file.string() + "' 2>&1").c_str(), "r"), ::pclose);
        std::array<char, 256> buf{};
        while (pipe && std::fgets(buf.data(), buf.size(), pipe.get())) info += buf.data();
    }
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    // 2646000 / 44100 = 60: the file spans a full minute although the tone lasts one second.
    EXPECT_NE(info.find("2646000 samples"), std::string::npos) << info;
}

}  // namespace
