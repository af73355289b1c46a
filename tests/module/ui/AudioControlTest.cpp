/*
 * Checks how a volume control gathers the effects sources, mutes them and brings them back, and
 * how its landscape variant differs. SearchAgain or AddIntoAudioList has to fill the list first,
 * since volume changes reach only the listed sources. From there a mute goes to the sources, the
 * sliders and, in the first control, the button pictures. The sliders call back into that control,
 * so both directions are in play during the tests.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "module/ui/AudioControl.h"
#include "module/ui/audioControl_landscape.h"

namespace {

// Effects sources at different volumes, the music's source, and a settings panel with two sliders and
// two mute buttons whose sliders drive the control, as the panel binds them.
class AudioControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order fixes the indices used below: 0 and 1 are effects and 2 is the music. Apart
        // from its volume, only the object's name sets the music source apart.
        for (const auto& [name, volume] :
             {std::pair{"Footsteps", 0.6f}, {"Poke", 0.3f}, {"BG_Music", 0.8f}}) {
            auto* source = world.CreateGameObject(name)->AddComponent<engine::AudioSource>();
            source->setVolume(volume);
            sources.push_back(source);
        }
        // Keeps its starting volume of 1, which shows later that the search passed it over.
        inactive = world.CreateGameObject("Hidden")->AddComponent<engine::AudioSource>();
        inactive->gameObject()->SetActive(false);
        panel = world.CreateGameObject("SettingsPanel");
        panel->SetActive(false);
        engine::GameObject* owner = world.CreateGameObject("SettingsController");
        control = owner->AddComponent<AudioControl>();
        landscape = owner->AddComponent<audioControl_landscape>();
        control->Settings.emplace_back(panel);
        control->AudioOn = on.get();
        control->AudioOff = off.get();
        for (int i = 0; i < 2; ++i) {
            engine::GameObject* row = world.CreateGameObject("Row" + std::to_string(i));
            auto* slider = row->AddComponent<engine::Slider>();
            auto* button = row->AddComponent<engine::Image>();
            // Sets the starting position without an event, so the setup itself changes no volume.
            slider->SetValueWithoutNotify(0.6f);
            // Both sliders drive the same control, so a slider moved by the control can lead
            // straight back into ControlVolume.
            slider->onValueChanged.AddListener([this](float v) { control->ControlVolume(v); });
            button->sprite = on.get();
            control->AudioSlider.emplace_back(slider);
            control->AudioBtn.emplace_back(button);
        }
    }

    engine::World world;
    std::vector<engine::AudioSource*> sources;
    engine::AudioSource* inactive = nullptr;
    engine::GameObject* panel = nullptr;
    AudioControl* control = nullptr;
    audioControl_landscape* landscape = nullptr;
    // Told apart by address only; the pictures themselves do not matter.
    std::unique_ptr<engine::Texture2D> on = std::make_unique<engine::Texture2D>(1, 1);
    std::unique_ptr<engine::Texture2D> off = std::make_unique<engine::Texture2D>(1, 1);
};

TEST_F(AudioControlTest, TheSearchTakesActiveSourcesButNeverTheMusic) {
    control->SearchAgain();
    // Four sources exist, but the music and the inactive one are left out.
    ASSERT_EQ(control->audioSourcesList.size(), 2u);
    EXPECT_EQ(control->audioSourcesList[0].get(), sources[0]);
    EXPECT_EQ(control->audioSourcesList[1].get(), sources[1]);
    control->Muting();
    EXPECT_FLOAT_EQ(sources[2]->volume(), 0.8f);  // muting the effects leaves the music playing
    EXPECT_FLOAT_EQ(inactive->volume(), 1.0f);
}

TEST_F(AudioControlTest, MuteThenUnmuteReturnsEverySourceToTheFirstSourcesVolume) {
    control->SearchAgain();
    control->Muting();
    EXPECT_TRUE(control->_isMute);
    // Only one volume is remembered, that of the first source in the list; the 0.3 of the second
    // is lost at this point.
    EXPECT_FLOAT_EQ(control->lastVolume, 0.6f);
    for (auto* s : {sources[0], sources[1]}) EXPECT_FLOAT_EQ(s->volume(), 0.0f);
    for (const auto& slider : control->AudioSlider) EXPECT_FLOAT_EQ(slider->value(), 0.0f);
    for (const auto& button : control->AudioBtn) EXPECT_EQ(button->sprite.get(), off.get());

    control->Muting();
    EXPECT_FALSE(control->_isMute);
    // The second source had 0.3 before muting; it comes back at the first source's 0.6.
    for (auto* s : {sources[0], sources[1]}) EXPECT_FLOAT_EQ(s->volume(), 0.6f);
    for (const auto& slider : control->AudioSlider) EXPECT_FLOAT_EQ(slider->value(), 0.6f);
    for (const auto& button : control->AudioBtn) EXPECT_EQ(button->sprite.get(), on.get());
}

TEST_F(AudioControlTest, AnEmptyListChangesNothing) {
    // A value used nowhere else, so any write to lastVolume would show.
    control->lastVolume = 0.42f;
    control->ControlVolume(0.1f);
    control->MuteVolume(0);
    control->UpdateLastVolume();
    EXPECT_FLOAT_EQ(control->lastVolume, 0.42f);
    // Had MuteVolume(0) reached a source outside the list, its volume would be 0 here.
    for (auto* s : sources) EXPECT_NE(s->volume(), 0.0f);

    control->AddIntoAudioList(sources[1]->gameObject());
    control->ControlVolume(0.2f);
    EXPECT_FLOAT_EQ(sources[1]->volume(), 0.2f);
    // Clearing only lets go of the sources. The volume stays at 0.2, and the 0.9 that follows no
    // longer reaches it.
    control->ClearAllList();
    control->ControlVolume(0.9f);
    EXPECT_FLOAT_EQ(sources[1]->volume(), 0.2f);
}

TEST_F(AudioControlTest, TheSettingsPanelsOpenAndClose) {
    control->OpenSettings();
    EXPECT_TRUE(panel->activeSelf());
    control->CloseSettings();
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(AudioControlTest, TheLandscapeVariantSetsItsOneSliderAndLeavesButtonPicturesAlone) {
    landscape->Settings = panel;
    // This slider still calls the first control, whose list is empty because only the landscape
    // variant searches here. Every change of a source's volume below is therefore the variant's
    // own work.
    landscape->AudioSlider = control->AudioSlider[0];
    landscape->AudioBtn = control->AudioBtn;
    landscape->AudioOff = off.get();
    landscape->SearchAgain();
    ASSERT_EQ(landscape->audioSourcesList.size(), 2u);

    landscape->Muting();
    EXPECT_FLOAT_EQ(sources[1]->volume(), 0.0f);
    EXPECT_FLOAT_EQ(control->AudioSlider[0]->value(), 0.0f);
    // The second slider was not handed to the variant, so it keeps its starting value.
    EXPECT_FLOAT_EQ(control->AudioSlider[1]->value(), 0.6f);
    // The variant has both the buttons and the off picture, yet muting must leave the on picture
    // in place.
    for (const auto& button : control->AudioBtn) EXPECT_EQ(button->sprite.get(), on.get());
    landscape->Muting();
    // Here too both sources come back at the 0.6 of the first one, although the second had 0.3.
    for (auto* s : {sources[0], sources[1]}) EXPECT_FLOAT_EQ(s->volume(), 0.6f);
    EXPECT_FLOAT_EQ(control->AudioSlider[0]->value(), 0.6f);

    landscape->OpenSettings();
    EXPECT_TRUE(panel->activeSelf());
    landscape->CloseSettings();
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
