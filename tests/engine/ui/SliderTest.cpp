/*
 * Checks what a slider does with its value: how it is limited and rounded, who hears of a change,
 * and how touches move it. The first test drives the setters directly, the second loads a slider
 * and its handler from scene JSON, and the third feeds touches through the world's Input service.
 * Notifications are collected in vectors, so both the values and their order can be compared.
 * Touches take effect only when frames are stepped, so each expectation on them follows a
 * StepFrames call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

namespace engine {
namespace {

// Stands for the object a scene wires to a slider. The JSON below names the type and
// "ControlVolume" as text, so both registrations must keep these spellings.
class VolumeReceiver : public Component {
    ENGINE_COMPONENT(VolumeReceiver, Component)
public:
    std::vector<float> volumes;
    static void Describe(TypeBuilder<VolumeReceiver>& t) {
        t.Method("ControlVolume", &VolumeReceiver::ControlVolume);
    }
    void ControlVolume(float volume) { volumes.push_back(volume); }
};
ENGINE_REGISTER_COMPONENT(VolumeReceiver)

TEST(Slider, ValueIsKeptInsideTheRangeAndRoundedForWholeNumbers) {
    struct Case {
        float min, max;
        bool whole;
        float input, expected;
    };
    // The rows cover the edges: 2.5 gives 2, so rounding halves up would fail; the reversed range
    // 1..0 turns 2 into 1; and NAN ends at 0 instead of spreading.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, -2, 0},   {0, 1, false, 7, 1},
        {0, 10, true, 2.4f, 2},      {0, 10, true, 2.5f, 2}, {0, 10, true, 11, 10},
        {-5, 5, false, -6, -5},      {1, 0, false, 2, 1},    {0, 1, false, NAN, 0},
    };
    World world;
    auto* slider = world.CreateGameObject("AudioSlider")->AddComponent<Slider>();
    for (const Case& c : cases) {
        // One slider serves all rows, so value, limits and rounding are set again before each
        // input.
        slider->SetValueWithoutNotify(0.5f);
        slider->setMinValue(c.min);
        slider->setMaxValue(c.max);
        slider->setWholeNumbers(c.whole);
        slider->setValue(c.input);
        EXPECT_FLOAT_EQ(slider->value(), c.expected) << c.min << ".." << c.max << " " << c.input;
    }
}

TEST(Slider, OnlyAChangedValueNotifiesListenersAndTheChangeHandler) {
    World world;
    std::string error;
    auto doc = SceneDocument::Parse(R"({"template": {"name": "Settings", "children": [
        {"name": "Panel", "components": [{"type": "VolumeReceiver"}]},
        {"name": "AudioSlider", "components": [{"type": "Slider", "fields": {
            "value": 3, "onValueChangedTargets": ["Settings/Panel"], "onValueChangedMethods": ["ControlVolume"]}}]}]}})",
                                    "Settings.json", error);
    ASSERT_TRUE(doc) << error;
    GameObject* root = doc->Instantiate(world, nullptr).at(0);
    auto* slider = root->GetComponentInChildren<Slider>();
    auto* receiver = root->GetComponentInChildren<VolumeReceiver>();
    ASSERT_TRUE(slider && receiver);
    EXPECT_EQ(slider->value(), 1.0f);  // the scene's value is brought into range without notice
    EXPECT_TRUE(receiver->volumes.empty());

    std::vector<float> heard;
    slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    // Of these five calls three notify: 0.4 is new, its repeat is silent, 0.7 is set silently, 5
    // is cut to 1, and the lower maximum pulls 1 down to 0.5.
    slider->setValue(0.4f);
    slider->setValue(0.4f);
    slider->SetValueWithoutNotify(0.7f);
    slider->setValue(5);
    slider->setMaxValue(0.5f);  // brings the value down with notice
    EXPECT_EQ(heard, (std::vector<float>{0.4f, 1.0f, 0.5f}));
    EXPECT_EQ(receiver->volumes, heard);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1.0f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A 600-pixel slider centred at (540, 1000) on an overlay canvas: a press sets the value where it lands, a
// drag follows the finger, and past either end the value stays at that end.
TEST(Slider, APressAndADragOnItsRectangleSetTheValueAlongItsWidth) {
    World world;
    GameObject* canvas = world.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    world.CreateGameObject("EventSystem")->AddComponent<EventSystem>();
    GameObject* go = world.CreateGameObject("SoundSlider");
    go->transform()->SetParent(canvas->transform());
    go->transform()->setLocalPosition({540, 1000, 0});
    // Centred at x 540, the rectangle runs from 240 to 840. A press at 390 is 150 / 600 = 0.25, a
    // drag to 690 is 450 / 600 = 0.75, and 1000 lies past the right end.
    go->AddComponent<RectTransform>()->sizeDelta = {600, 40};
    go->AddComponent<Image>();
    auto* slider = go->AddComponent<Slider>();
    std::vector<float> heard;
    slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    world.StepFrames(1);

    Input& input = world.Service<Input>();
    input.TouchBegin(0, {390, 1000});
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    input.TouchMove(0, {690, 1005});
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    input.TouchMove(0, {1000, 1005});
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    input.TouchEnd(0, {1000, 1005});
    world.StepFrames(1);
    // Just the first and last notices are fixed; how many come between them is left open.
    EXPECT_EQ(heard.front(), 0.25f);
    EXPECT_EQ(heard.back(), 1.0f);

    slider->interactable = false;
    // An enabled slider would go to (300 - 240) / 600 = 0.1 here, so an unchanged 1 shows that the
    // press was ignored.
    input.TouchBegin(0, {300, 1000});
    world.StepFrames(1);
    input.TouchEnd(0, {300, 1000});
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
}

}  // namespace
}  // namespace engine
