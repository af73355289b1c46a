/*
 * Feeds JSON frames straight into VoiceReplies and checks what the companion then plays, shows and
 * writes down. Receive parses a frame at once and queues its audio. The fixture's Frames helper
 * then calls Update and steps the world, and only after that do the tests look for the playing
 * clip, the talking face and the transcript text. The fixture holds no streamer, so Frames has to
 * drive Update by itself. Bad frames and dropped clips are read from the captured log. The last
 * test stands apart and checks the setting that decides whether a MicrophoneStreamer has replies
 * at all.
 */
#include "module/voice/VoiceReplies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/ui/RectTransform.h"
#include "module/expression/FaceAssets.h"
#include "module/expression/FacialAnimation.h"
#include "module/expression/testAnimController.h"
#include "module/voice/ChatListObject.h"
#include "module/voice/ChatManager.h"
#include "module/voice/MicrophoneStreamer.h"
#include "module/voice/VoiceEncoding.h"

namespace {

using engine::GameObject;
using Emotion = FacialAnimation::EmotionState;

// A power of two, so adding frames up in a double loses nothing: 64 of them make exactly one
// second.
constexpr double kFrame = 1.0 / 64;

// A WAV of `seconds` of a quiet tone at 16000 Hz, as the service's audio outputs carry it.
std::string Wav(double seconds) {
    std::vector<float> samples(static_cast<size_t>(seconds * 16000), 0.1f);
    // The vector starts at header size so that WriteWavHeader has bytes to write into; the samples
    // are then appended behind it.
    std::vector<std::uint8_t> bytes(voice::kWavHeaderBytes);
    // The length is in bytes, two for each 16-bit mono sample: 0.5 s gives 8000 samples and so
    // 16000 bytes.
    voice::WriteWavHeader(bytes.data(), static_cast<int>(samples.size() * 2), 16000, 1, 16);
    voice::AppendPcm16Clamped(samples, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The id and index come back as the clip's name, "reply-1" and 0 giving "reply-1#0". The id goes
// into the JSON unescaped, so it must hold no quote or backslash; base64 text has neither.
std::string AudioOutput(const std::string& id, int index, const std::string& wavBytes) {
    const std::string data = engine::Base64Encode(
        std::span(reinterpret_cast<const std::uint8_t*>(wavBytes.data()), wavBytes.size()));
    return R"({"type":"audio_output","id":")" + id + R"(","index":)" + std::to_string(index) +
           R"(,"data":")" + data + "\"}";
}

// The text is not escaped either, so the tests keep to plain sentences.
std::string Assistant(const std::string& text) {
    return R"({"type":"assistant_message","id":"r","message":{"role":"assistant","content":")" + text +
           R"("},"from_text":false})";
}

const std::string kUser =
    R"json({"type":"user_message","message":{"role":"user","content":"(1.0 seconds of speech)"},"interim":false})json";

// The companion as the replies find it: "BEXO_v4(Clone)" with its audio source, the body controller on
// "BEXO_Holder" and the face below it; a chat transcript beside it.
class VoiceRepliesTest : public ::testing::Test {
protected:
    VoiceRepliesTest() {
        // Built unplaced, so that components, fields and children are complete before
        // world.Place(bexo) brings the companion into the world.
        GameObject* bexo = world.CreateUnplaced("BEXO_v4(Clone)");
        source = bexo->AddComponent<engine::AudioSource>();
        // Keeps the source from starting by itself on waking, so that isPlaying tells of the
        // replies alone.
        source->playOnAwake = false;
        GameObject* holder = Child(bexo, "BEXO_Holder");
        anim = holder->AddComponent<testAnimController>();
        GameObject* faceObject = Child(holder, "Face");
        faceObject->AddComponent<engine::SkinnedMeshRenderer>();
        face = faceObject->AddComponent<FacialAnimation>();
        face->emissionMaterial = assets.material;
        face->idleTexture = assets.Texture("idle");
        face->idleTextures = assets.FlipBook("idle", 2);
        face->talkingTextures = assets.FlipBook("talking", 2);
        face->thinkingTextures = assets.FlipBook("thinking", 2);
        face->pokeTextures = assets.FlipBook("poke", 2);
        anim->FA = face;
        world.Place(bexo);

        GameObject* content = world.CreateGameObject("Content");
        content->AddComponent<engine::RectTransform>();
        GameObject* bar = world.CreateGameObject("ChatBar");
        bar->AddComponent<engine::RectTransform>();
        auto* item = bar->AddComponent<ChatListObject>();
        GameObject* text = Child(bar, "Text");
        text->AddComponent<engine::RectTransform>();
        item->childText = text->AddComponent<engine::Text>();
        world.Place(text);
        // The bar is hidden and lies outside Content, so BarTexts, which walks Content's children,
        // does not count it.
        bar->SetActive(false);
        GameObject* host = world.CreateUnplaced("Transcript");
        chat = host->AddComponent<ChatManager>();
        chat->content = content->transform();
        chat->chatBarTemplate = bar;
        world.Place(host);
        Frames(2);  // the greetings
    }

    // The child stays unplaced. The companion's children come in with the one Place(bexo), while
    // Text gets its own Place call because ChatBar is in the world already.
    GameObject* Child(GameObject* parent, const char* name) {
        GameObject* go = world.CreateUnplaced(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Update comes before the step, so a clip it starts is there when the world steps the
            // same frame.
            replies.Update();
            world.Step(kFrame);
        }
    }
    // Frames until `done` holds, at most `seconds`; the seconds it took.
    double SecondsUntil(const std::function<bool()>& done, double seconds = 10) {
        // The condition is asked before the first frame, so one that already holds gives 0. A
        // condition that is not met in time gives the limit, 10 after 640 frames by default, which
        // the callers' EXPECT_NEAR then rejects.
        double t = 0;
        while (!done() && t < seconds) {
            Frames(1);
            t += kFrame;
        }
        return t;
    }
    // Tells which clip is set, not whether it is sounding; the tests ask isPlaying for that.
    // Without a clip the name is empty.
    std::string Playing() const { return source->clip ? source->clip->name() : ""; }
    std::vector<std::string> BarTexts() const {
        std::vector<std::string> out;
        for (engine::Transform* t : chat->content->children())
            if (auto* item = t->gameObject()->GetComponent<ChatListObject>())
                out.push_back(item->childText->text);
        return out;
    }

    // Declared first, so the capture already listens while the world is built and still does when
    // it is torn down.
    engine::ScopedLogCapture log;
    engine::World world;
    expression_test::FaceAssets assets;
    engine::AudioSource* source = nullptr;
    testAnimController* anim = nullptr;
    FacialAnimation* face = nullptr;
    ChatManager* chat = nullptr;
    // Declared after the world because it is built from it, and so it also goes away before it.
    voice::VoiceReplies replies{world};
};

TEST_F(VoiceRepliesTest, AudioOutputsPlayInOrderWhileTheFaceTalksAndTextsReachTheTranscript) {
    // A state other than idle, so that the check at the end can tell a return to the earlier
    // expression from a plain fall back to idle.
    face->SetToThinking();
    replies.Receive(Assistant("I heard you. Tell me more."));
    replies.Receive(AudioOutput("reply-1", 0, Wav(0.5)));
    replies.Receive(AudioOutput("reply-1", 1, Wav(0.25)));
    // No Update has run yet, so both clips still count as waiting.
    EXPECT_EQ(replies.queued(), 2u);
    Frames(2);
    EXPECT_EQ(BarTexts().back(), "I heard you. Tell me more.");

    EXPECT_EQ(Playing(), "reply-1#0");
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(face->ES, Emotion::talking);
    EXPECT_TRUE(log->Contains("Playing voice reply reply-1#0 (0.5 s)"));
    // The second starts when the first has played its half second, not before.
    const double first = SecondsUntil([&] { return Playing() == "reply-1#1"; });
    // Three frames are about 0.047 s. Counting starts only after Frames(2), so the first clip may
    // already have some 0.03 s behind it.
    EXPECT_NEAR(first, 0.5, 3 * kFrame);
    EXPECT_EQ(face->ES, Emotion::talking);
    // Nothing waits behind the second clip, so its end is the end of the reply and the face is
    // given back.
    const double second = SecondsUntil([&] { return face->ES != Emotion::talking; });
    EXPECT_NEAR(second, 0.25, 3 * kFrame);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(face->ES, Emotion::thinking);  // what it showed before the reply
    EXPECT_EQ(replies.queued(), 0u);
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u);
}

TEST_F(VoiceRepliesTest, ANewUserMessageStopsTheReplyAndClearsTheQueue) {
    replies.Receive(AudioOutput("reply-1", 0, Wav(2)));
    replies.Receive(AudioOutput("reply-1", 1, Wav(2)));
    // Ten frames are about 0.16 s, well inside the first clip's 2 s. One clip is playing and one
    // is waiting, which makes the 1 in the log message below.
    Frames(10);
    ASSERT_EQ(Playing(), "reply-1#0");
    ASSERT_EQ(face->ES, Emotion::talking);

    replies.Receive(kUser);
    // No frame runs between the user message and these checks: the stop, the emptied queue and the
    // change of face all happen inside Receive.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(replies.queued(), 0u);
    EXPECT_EQ(replies.playing(), nullptr);
    EXPECT_EQ(face->ES, Emotion::idle);
    EXPECT_TRUE(log->Contains("Voice reply stopped: the user speaks again (1 queued clips dropped)"));
    // 200 frames are 3.125 s. Had the old reply simply run on, its second clip would be sounding
    // now, from about 1.84 s to 3.84 s after the user message.
    Frames(200);  // nothing of the old reply comes back
    EXPECT_FALSE(source->isPlaying());

    // The reply to the new speech plays as usual.
    replies.Receive(AudioOutput("reply-2", 0, Wav(0.25)));
    Frames(2);
    EXPECT_EQ(Playing(), "reply-2#0");
    EXPECT_EQ(face->ES, Emotion::talking);
    // A user message with nothing playing stops nothing and says nothing.
    log->Clear();
    // Lets reply-2 finish, so that the next user message meets a silent companion.
    SecondsUntil([&] { return !source->isPlaying(); });
    replies.Receive(kUser);
    EXPECT_FALSE(log->ContainsSubstring("Voice reply stopped"));
}

TEST_F(VoiceRepliesTest, RepliesThatDoNotDecodeAreLoggedAndSkipped) {
    // AudioOutput turns this into valid base64, so it gets past that step and fails only when the
    // sound is decoded.
    const std::string notWav = "This is no sound file, just text long enough to look like one.....";
    struct Case {
        std::string frame;
        const char* error;
    };
    // Roughly in the order in which a frame can fail: JSON, object, type, message text, data
    // field, base64 and last the sound itself.
    const Case cases[] = {
        {"not json", "Voice reply not understood: "},
        {"[1,2]", "Voice reply not understood: not a JSON object"},
        {R"({"data":"AAAA"})", "Voice reply not understood: no type"},
        {R"({"type":"assistant_message","message":{"content":7}})", "an assistant_message without a text"},
        {R"({"type":"audio_output","id":"x","data":17})", "the audio_output has no data text"},
        {R"({"type":"audio_output","id":"bad","data":"%%%%"})", "the data of bad is not base64"},
        {AudioOutput("text", 0, notWav), "Voice reply audio skipped: Sound text#0 could not be decoded"},
        {AudioOutput("cut", 0, Wav(0.5).substr(0, 40)), "Voice reply audio skipped: Sound cut#0"},
    };
    for (const Case& c : cases) {
        log->Clear();
        replies.Receive(c.frame);
        // Exactly one error, so a frame that fails early is not reported again by a later step. No
        // frame is run, so the decoding has to happen within Receive.
        EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u) << c.frame.substr(0, 80);
        EXPECT_TRUE(log->ContainsSubstring(c.error))
            << c.frame.substr(0, 80) << ": " << (log->Texts().empty() ? "" : log->Texts()[0]);
        EXPECT_EQ(replies.queued(), 0u);
    }
    // Kinds it does not act on are left to the log.
    log->Clear();
    replies.Receive(R"({"type":"assistant_end"})");
    replies.Receive(R"({"type":"error","code":"E0101","message":"x"})");
    EXPECT_TRUE(log->Texts().empty());
    // A good one still plays.
    replies.Receive(AudioOutput("good", 0, Wav(0.25)));
    Frames(2);
    EXPECT_EQ(Playing(), "good#0");
}

TEST_F(VoiceRepliesTest, RepliesWaitForTheCompanionAndTheQueueIsBounded) {
    GameObject* bexo = source->gameObject();
    bexo->SetActive(false);  // another scene shows: no companion to be found
    for (size_t i = 0; i < voice::VoiceReplies::kMaxQueued + 2; ++i)
        replies.Receive(AudioOutput("r", static_cast<int>(i), Wav(0.1)));
    // Eighteen clips were sent, r#0 to r#17, and 16 fit. The last two are turned away with one log
    // line each, so a full queue keeps its oldest clips; that r#0 plays at the end confirms it.
    EXPECT_EQ(replies.queued(), voice::VoiceReplies::kMaxQueued);
    EXPECT_EQ(log->Count("Voice reply audio dropped: 16 clips are already waiting"), 2u);
    // Updates without a companion must neither use up nor discard what waits.
    Frames(20);
    EXPECT_EQ(replies.queued(), voice::VoiceReplies::kMaxQueued);
    bexo->SetActive(true);
    Frames(1);
    EXPECT_EQ(Playing(), "r#0");
}

TEST(VoiceRepliesSetting, OnlyPlayTurnsRepliesOn) {
    for (const char* value : {"", "Play", "yes", "play"}) {
        engine::World world;
        engine::Settings settings = engine::Settings::Current(world);
        settings.voiceReplies = value;
        // The setting has to be in place before the streamer is added, because replies() is asked
        // straight afterwards without a frame.
        engine::Settings::SetCurrent(settings);
        auto* streamer = world.CreateGameObject("VoiceChat")->AddComponent<MicrophoneStreamer>();
        // The match is exact, so "Play" with a capital gives no replies. The std::string makes
        // this a comparison of characters; two plain char pointers would compare addresses.
        EXPECT_EQ(streamer->replies() != nullptr, std::string(value) == "play") << value;
    }
}

}  // namespace
