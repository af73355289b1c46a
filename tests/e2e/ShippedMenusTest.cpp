// The main scene's settings and help menus in the shipped content, driven by taps as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "module/ui/AdsPages.h"
#include "tests/e2e/ShippedModule.h"

namespace {

using engine::Vector2;

// The tests tap at fixed screen positions and read the effect back from a volume, a sprite name or
// whether an object is found. A null from Find is how they see that a panel is closed or a button
// is not offered.
class ShippedMenus : public shipped::ShippedModule {
protected:
    // Scripting the tap only queues it; the six frames then play it, so that its effect can be
    // checked on the next line.
    void Tap(Vector2 at) {
        script.Tap(at).WaitFrames(2);
        Frames(6);
    }
    engine::AudioSource* SourceOn(const std::string& object) {
        engine::GameObject* go = world().Find(object);
        return go ? go->GetComponent<engine::AudioSource>() : nullptr;
    }
    // A missing object, Image or sprite gives an empty string, so a wrong path shows as a failed
    // comparison and not as a null dereference.
    std::string SpriteOf(const std::string& object) {
        engine::GameObject* go = world().Find(object);
        auto* image = go ? go->GetComponent<engine::Image>() : nullptr;
        return image && image->sprite ? image->sprite->name() : "";
    }
};

TEST_F(ShippedMenus, TheSoundPanelsSlidersAndMuteButtonsSetEffectsAndMusicApart) {
    StartModule();
    engine::AudioSource* effects = SourceOn("ScreenshotController");
    engine::AudioSource* music = SourceOn("BG_Music");
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(music, nullptr);
    Tap({980, 1800});  // "Sound": the panel opens and the effects list is gathered
    ASSERT_NE(world().Find("MenuCanvas/SettingsPanel"), nullptr);

    // Taking both sliders to span the same x range, 390 is 0.25 and 690 is 0.75, so 300 pixels are
    // half of it and it runs from 240 to 840.
    Tap({390, 1210});  // a quarter along the effects slider
    EXPECT_FLOAT_EQ(effects->volume(), 0.25f);
    EXPECT_FLOAT_EQ(music->volume(), 1.0f);
    Tap({690, 1010});  // three quarters along the music slider
    EXPECT_FLOAT_EQ(music->volume(), 0.75f);
    EXPECT_FLOAT_EQ(effects->volume(), 0.25f);

    Tap({910, 1010});  // music mute
    EXPECT_FLOAT_EQ(music->volume(), 0.0f);
    EXPECT_EQ(SpriteOf("MenuCanvas/SettingsPanel/MusicMuteButton"), "Sound_Off");
    EXPECT_FLOAT_EQ(effects->volume(), 0.25f);
    Tap({910, 1210});  // effects mute
    EXPECT_FLOAT_EQ(effects->volume(), 0.0f);
    // The music is still muted here, and the effects must return to 0.25, the level set before,
    // not to full volume.
    Tap({910, 1210});
    EXPECT_FLOAT_EQ(effects->volume(), 0.25f);
    EXPECT_EQ(SpriteOf("MenuCanvas/SettingsPanel/SoundMuteButton"), "Sound_On");
    Tap({910, 1010});
    EXPECT_FLOAT_EQ(music->volume(), 0.75f);

    Tap({930, 1450});  // close
    EXPECT_EQ(world().Find("MenuCanvas/SettingsPanel"), nullptr);
}

TEST_F(ShippedMenus, TheHelpPanelsPagesWalkToTheEndAndClose) {
    StartModule();
    Tap({620, 1800});
    engine::GameObject* viewer = world().Find("MenuCanvas/HelpOverlay/HelpPanel/AdsViewer");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(SpriteOf("MenuCanvas/HelpOverlay/HelpPanel/AdsViewer"), "Help_Page1");
    EXPECT_EQ(world().Find("MenuCanvas/HelpOverlay/HelpPanel/PreviousButton"), nullptr);
    Tap({790, 620});
    Tap({790, 620});
    EXPECT_EQ(SpriteOf("MenuCanvas/HelpOverlay/HelpPanel/AdsViewer"), "Help_Page3");
    EXPECT_EQ(world().Find("MenuCanvas/HelpOverlay/HelpPanel/NextButton"), nullptr);
    Tap({290, 620});
    EXPECT_EQ(SpriteOf("MenuCanvas/HelpOverlay/HelpPanel/AdsViewer"), "Help_Page2");
    Tap({540, 520});
    EXPECT_EQ(world().Find("MenuCanvas/HelpOverlay/HelpPanel"), nullptr);
}

// Three shipped tracks of 2.4 s each, one after the other, and the first again after the third.
TEST_F(ShippedMenus, TheMusicLoopsThroughTheShippedTracks) {
    StartModule();
    engine::AudioSource* music = SourceOn("BG_Music");
    ASSERT_NE(music, nullptr);
    std::vector<std::string> played;
    // The fourth entry is due after 3 x 2.4 = 7.2 s; at sixty frames a second the 720 frames allow
    // 12 s.
    for (int frame = 0; frame < 60 * 12 && played.size() < 4; ++frame) {
        const std::string name = music->clip ? music->clip->name() : "";
        // A name is added only when it differs from the last one, so a track that plays over many
        // frames is listed once.
        if (music->isPlaying() && (played.empty() || played.back() != name)) played.push_back(name);
        Frames(1);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"BGM_Track1", "BGM_Track2", "BGM_Track3", "BGM_Track1"}));
}

TEST_F(ShippedMenus, TheCameraButtonPlaysTheShutterAndFlashes) {
    StartModule();
    engine::AudioSource* shutter = SourceOn("ScreenshotController");
    ASSERT_NE(shutter, nullptr);
    EXPECT_FALSE(shutter->isPlaying());
    script.Tap({740, 1800});
    // Three frames, fewer than Tap() plays, catch the flash while it is still bright; the sixty
    // below let it fade out and the shutter sound end.
    Frames(3);
    EXPECT_TRUE(shutter->isPlaying());
    auto* flash = world().Find("MenuCanvas/FlashScreen")->GetComponent<engine::Image>();
    EXPECT_GT(flash->color.a, 0.5f);
    Frames(60);
    EXPECT_FLOAT_EQ(flash->color.a, 0.0f);
    EXPECT_FALSE(shutter->isPlaying());
    EXPECT_NE(world().Find("MenuCanvas/TopBar/CameraButton"), nullptr);  // the hidden UI is back
}

}  // namespace
