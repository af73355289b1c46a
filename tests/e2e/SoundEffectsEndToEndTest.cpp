// The shipped main scene's sound effects: the clips of its AudioFeedback come from the content catalogue,
// decoded from the shipped WAV and OGG files, and play on the component's audio source.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/AudioFeedback.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundEffectsEndToEnd, ShippedEffectsAreDecodedAndPlayOnTheVoiceChatObject) {
    engine::ScopedLogCapture log;
    const fs::path root = embedded::FreshRoot("companion-sfx");
    auto c = std::make_unique<companion::Companion>(embedded::Options(root));
    ASSERT_TRUE(embedded::RunUntilLoaded(log, [&] { c->Tick(); }));
    for (int i = 0; i < 10; ++i) c->Tick();

    engine::GameObject* voice = c->world().Find("VoiceChat");
    ASSERT_NE(voice, nullptr);
    auto* feedback = voice->GetComponent<AudioFeedback>();
    ASSERT_NE(feedback, nullptr);
    ASSERT_TRUE(feedback->_beepClip);
    EXPECT_EQ(feedback->_beepClip->frequency(), 22050);
    EXPECT_NEAR(feedback->_beepClip->length(), 0.25f, 0.01f);
    ASSERT_EQ(feedback->_angryClip.size(), 1u);
    ASSERT_TRUE(feedback->_angryClip[0]);  // from OGG/Vorbis
    EXPECT_NEAR(feedback->_angryClip[0]->length(), 0.3f, 0.01f);
    for (const auto& clip : {feedback->onClickClip, feedback->FlickClip, feedback->_shockClip,
                             feedback->_flipClip, feedback->SpinSmallEffect, feedback->SpinLargeEffect})
        EXPECT_TRUE(clip);

    engine::AudioSource* source = voice->GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->isPlaying());
    feedback->playBeepSound();
    feedback->playAngrySound();
    EXPECT_TRUE(source->isPlaying());
    for (int i = 0; i < 30; ++i) c->Tick();  // half a second: both effects have ended
    EXPECT_FALSE(source->isPlaying());
    c.reset();
    fs::remove_all(root);
}

}  // namespace
