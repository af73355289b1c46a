// The shipped main scene with voiceReplies = "play", through the embedding, against the reference voice
// service over TLS on loopback: the service's spoken replies play in order on the companion's audio source
// while its face talks, the reply's text reaches the chat transcript, and new speech stops a reply.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/ShippedModule.h"
#include "engine/audio/AudioSource.h"
#include "module/expression/FacialAnimation.h"
#include "module/voice/ChatListObject.h"
#include "module/voice/ChatManager.h"
#include "module/voice/MicrophoneStreamer.h"
#include "module/voice/VoiceEncoding.h"
#include "support/VoiceServicePeer.h"

namespace {

using Emotion = FacialAnimation::EmotionState;
using testsupport::VoiceServicePeer;

class VoiceRepliesEndToEnd : public shipped::ShippedModule {
protected:
    void Start(const std::string& microphone, const std::string& replies = "play") {
        companion::CompanionOptions o = Options();
        const engine::Settings voice = engine::Settings::Current();  // where the peer put the service
        o.settings.voiceServiceHost = voice.voiceServiceHost;
        o.settings.voiceApiKey = voice.voiceApiKey;
        o.settings.voiceConfigId = voice.voiceConfigId;
        o.settings.voiceServiceCaFile = voice.voiceServiceCaFile;
        o.settings.voiceReplies = replies;
        o.microphone = microphone;
        module = std::make_unique<companion::Companion>(o);
        module->SetEventCallback([](std::string_view) {});
        Send("GetUserDataFromReact", shipped::kUserData);
        // The streamer records from its creation: the clock holds still until its socket is open, so that
        // no chunk is dropped while it connects and the service hears the microphone from its start.
        ASSERT_TRUE(RunUntil([&] { return world().FindObjectOfType<MicrophoneStreamer>() != nullptr; }));
        ASSERT_TRUE(VoiceServicePeer::WaitUntil(world(), [&] { return log->Contains("Connection opened"); }));
        ASSERT_TRUE(RunUntil([&] { return log->Contains(embedded::kLoaded); }));
        ASSERT_TRUE(RunUntil([&] { return CompanionIn("MainScene") != nullptr; }));
        Frames(30);
        bexo = CompanionIn("MainScene");
        source = bexo->GetComponent<engine::AudioSource>();
        face = bexo->GetComponentInChildren<FacialAnimation>(true);
        chat = world().FindObjectOfType<ChatManager>();
        ASSERT_NE(source, nullptr);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(chat, nullptr) << "the shipped main scene carries the chat transcript";
    }
    std::string Playing() const { return source->clip && source->isPlaying() ? source->clip->name() : ""; }
    std::vector<std::string> Transcript() const {
        std::vector<std::string> out;
        for (engine::Transform* t : chat->content->children())
            if (auto* bar = t->gameObject()->GetComponent<ChatListObject>(); bar && bar->childText)
                out.push_back(bar->childText->text);
        return out;
    }
    // Index of the first log line starting with `prefix`, or -1.
    long LineOf(const std::string& prefix) {
        const auto texts = log->Texts();
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        return -1;
    }
    std::string Errors() {
        std::string out;
        for (const auto& l : log->Lines())
            if (l.level == engine::LogLevel::Error) out += l.text.substr(0, 200) + "\n";
        return out;
    }
    size_t CountPrefix(const std::string& prefix) {
        size_t n = 0;
        for (const auto& t : log->Texts()) n += t.rfind(prefix, 0) == 0;
        return n;
    }

    engine::GameObject* bexo = nullptr;
    engine::AudioSource* source = nullptr;
    FacialAnimation* face = nullptr;
    ChatManager* chat = nullptr;
};

TEST_F(VoiceRepliesEndToEnd, TheSpokenReplyPlaysInOrderOnTheCompanionWhileItsFaceTalks) {
    VoiceServicePeer peer;
    Start("tone:440:2");  // one utterance: two seconds of tone, then silence
    ASSERT_TRUE(RunUntil([&] { return Playing() == "reply-1#0"; })) << peer.server().Stats().utterances;
    const double firstStart = world().time().unscaledTime;
    const float firstLength = source->clip->length();
    EXPECT_GT(firstLength, 1.0f);  // a spoken sentence, not the silence of an unusable synthesiser
    EXPECT_EQ(face->ES, Emotion::talking);
    EXPECT_EQ(Transcript().back(), "I heard you speak for 2.0 seconds. Tell me more.");
    ASSERT_TRUE(RunUntil([&] { return Playing() == "reply-1#1"; }));
    // The second sentence began when the first had played whole.
    EXPECT_NEAR(world().time().unscaledTime - firstStart, firstLength, 0.05);
    EXPECT_EQ(face->ES, Emotion::talking);
    ASSERT_TRUE(RunUntil([&] { return !source->isPlaying(); }));
    Frames(2);
    EXPECT_EQ(face->ES, Emotion::idle);

    // The first sentence played whole before the second began.
    const long first = LineOf("Playing voice reply reply-1#0 (");
    const long second = LineOf("Playing voice reply reply-1#1 (");
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(CountPrefix("Playing voice reply "), 2u);
    // Each message is still logged as its text, and nothing went wrong.
    EXPECT_EQ(CountPrefix(R"({"type":"audio_output","id":"reply-1")"), 2u);
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u) << Errors();
    for (const auto& line : log->Texts()) EXPECT_EQ(line.find(VoiceServicePeer::kApiKey), std::string::npos);
}

TEST_F(VoiceRepliesEndToEnd, NewSpeechStopsTheReplyAndItsQueue) {
    // Five seconds of silence (the start-up runs meanwhile), then a second of tone, a second of silence, a
    // second of tone and silence again: the service hears two utterances, ended by the 7th and the 9th chunk.
    const std::filesystem::path wav = root / "two-utterances.wav";
    {
        constexpr int kRate = 16000;
        std::vector<std::int16_t> pcm(static_cast<size_t>(kRate) * 60, 0);
        for (int second : {5, 7})
            for (int i = 0; i < kRate; ++i)
                pcm[static_cast<size_t>(second * kRate + i)] =
                    static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265 * 440 * i / kRate));
        std::vector<std::uint8_t> bytes(voice::kWavHeaderBytes);
        voice::WriteWavHeader(bytes.data(), static_cast<int>(pcm.size() * 2), kRate, 1, 16);
        std::ofstream out(wav, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    VoiceServicePeer peer;
    Start(wav.string());
    const auto sent = [&] { return CountPrefix("Sending audio input payload: "); };
    ASSERT_LT(sent(), 6u) << "the start-up outlasted the leading silence";
    // Frames of the fixed step; after each that sent a chunk the clock holds (frames of no length) until
    // the service has taken it and every reply owed so far has arrived. The world's time then runs as if
    // the service answered at once, however loaded the machine.
    const auto inStep = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            const size_t before = sent();
            Frames(1);
            const size_t now = sent();
            if (now == before) continue;
            const size_t owed = now >= 9 ? 2 : now >= 7 ? 1 : 0;
            if (!VoiceServicePeer::WaitUntil(world(), [&] {
                    return peer.server().Stats().audioInputs == now &&
                           CountPrefix(R"({"type":"assistant_end"})") == owed;
                }))
                return false;
        }
        return done();
    };
    ASSERT_TRUE(inStep([&] { return Playing() == "reply-1#0"; })) << peer.server().Stats().utterances;
    // Two chunks later the service answers the new speech; the first sentence, longer than the two seconds
    // played of it, is cut then and the second never starts.
    ASSERT_TRUE(inStep([&] { return log->ContainsSubstring("Voice reply stopped: the user speaks again"); }));
    const long stopped = LineOf("Voice reply stopped: the user speaks again (1 queued clips dropped)");
    ASSERT_GE(stopped, 0);
    EXPECT_EQ(sent(), 9u);
    EXPECT_EQ(CountPrefix("Playing voice reply reply-1#1"), 0u);
    EXPECT_LT(stopped, LineOf(R"({"type":"assistant_message","id":"reply-2")"));
    // Only the new reply plays from then on.
    ASSERT_TRUE(inStep([&] { return Playing() == "reply-2#0"; }));
    ASSERT_TRUE(inStep([&] { return Playing() == "reply-2#1"; }));
    ASSERT_TRUE(inStep([&] { return !source->isPlaying(); }));
    Frames(2);
    EXPECT_EQ(face->ES, Emotion::idle);
    const auto texts = log->Texts();
    for (size_t i = static_cast<size_t>(stopped); i < texts.size(); ++i)
        EXPECT_NE(texts[i].rfind("Playing voice reply reply-1", 0), 0u) << texts[i];
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u) << Errors();
    EXPECT_EQ(peer.server().Stats().utterances, 2u);
}

TEST_F(VoiceRepliesEndToEnd, WithoutTheSettingRepliesAreOnlyLogged) {
    VoiceServicePeer peer;
    Start("tone:440:2", "");
    ASSERT_TRUE(RunUntil([&] { return log->ContainsSubstring(R"({"type":"assistant_end"})"); }));
    Frames(120);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip.get(), nullptr);
    EXPECT_EQ(face->ES, Emotion::idle);
    EXPECT_EQ(Transcript().size(), 2u);  // the greetings only
    EXPECT_EQ(CountPrefix("Playing voice reply "), 0u);
}

}  // namespace
