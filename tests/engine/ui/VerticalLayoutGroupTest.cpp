#include "engine/ui/VerticalLayoutGroup.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// A 400 × 300 content rectangle centred on its parent, laid out with spacing 10 and padding 20 on top,
// 5 at the left and 15 at the right.
class VerticalLayoutGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = world.CreateGameObject("Content");
        content->AddComponent<RectTransform>()->sizeDelta = {400, 300};
        content->transform()->setLocalPosition({1000, 2000, 0});  // placement is in the content's own space
        layout = content->AddComponent<VerticalLayoutGroup>();
        layout->spacing = 10;
        layout->paddingTop = 20;
        layout->paddingLeft = 5;
        layout->paddingRight = 15;
    }
    GameObject* Bar(const char* name, Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
        GameObject* bar = world.CreateGameObject(name);
        bar->transform()->SetParent(content->transform());
        auto* rect = bar->AddComponent<RectTransform>();
        rect->sizeDelta = size;
        rect->pivot = pivot;
        return bar;
    }
    // The child's rectangle in the content's space: left, bottom, right, top.
    static Vector4 Edges(const GameObject* bar) {
        const RectTransform* rect = bar->GetComponent<RectTransform>();
        const Vector2 at = rect->anchoredPosition();
        const Rect r = rect->rect();
        return {at.x + r.XMin(), at.y + r.YMin(), at.x + r.XMax(), at.y + r.YMax()};
    }

    World world;
    GameObject* content = nullptr;
    VerticalLayoutGroup* layout = nullptr;
};

// Bars stack top-down in child order with the spacing between them, whatever their heights and pivots;
// an inactive child takes no room, and one activated, added or removed later is laid out the next frame.
TEST_F(VerticalLayoutGroupTest, ActiveChildrenStackTopDownWithTheSpacing) {
    GameObject* first = Bar("First", {300, 70});
    GameObject* hidden = Bar("Hidden", {300, 40});
    hidden->SetActive(false);
    GameObject* second = Bar("Second", {200, 50}, {0, 1});
    GameObject* third = Bar("Third", {300, 70}, {1, 0});
    world.StepFrames(1);

    // The content's top is at 150; the padding puts the first bar's top at 130.
    EXPECT_EQ(Edges(first), (Vector4{-195, 60, 105, 130}));
    EXPECT_EQ(Edges(second), (Vector4{-195, 0, 5, 50}));
    EXPECT_EQ(Edges(third), (Vector4{-195, -80, 105, -10}));

    hidden->SetActive(true);
    world.StepFrames(1);
    EXPECT_EQ(Edges(hidden), (Vector4{-195, 10, 105, 50}));
    EXPECT_EQ(Edges(second), (Vector4{-195, -50, 5, 0}));
    EXPECT_EQ(Edges(third), (Vector4{-195, -130, 105, -60}));

    GameObject* fourth = Bar("Fourth", {300, 10});
    world.Destroy(first);
    world.StepFrames(2);
    EXPECT_EQ(Edges(hidden), (Vector4{-195, 90, 105, 130}));
    EXPECT_EQ(Edges(fourth), (Vector4{-195, -70, 105, -60}));
}

TEST_F(VerticalLayoutGroupTest, ChildAlignmentPlacesTheBarsAcrossInsideThePadding) {
    GameObject* wide = Bar("Wide", {300, 70});
    GameObject* narrow = Bar("Narrow", {100, 30}, {0.25f, 0.5f});
    const struct {
        LayoutAlignment alignment;
        float wideLeft, narrowLeft;
    } cases[] = {
        {LayoutAlignment::UpperLeft, -195, -195},
        {LayoutAlignment::UpperCenter, -155, -55},  // centred on x -5, between -195 and 185
        {LayoutAlignment::UpperRight, -115, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        layout->childAlignment = c.alignment;
        world.StepFrames(1);
        EXPECT_FLOAT_EQ(Edges(wide).x, c.wideLeft);
        EXPECT_FLOAT_EQ(Edges(narrow).x, c.narrowLeft);
        EXPECT_FLOAT_EQ(Edges(narrow).w, 130 - 70 - 10);
    }
}

}  // namespace
}  // namespace engine
