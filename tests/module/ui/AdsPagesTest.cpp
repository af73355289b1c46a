/*
 * Checks the paging of an advertisement viewer and the opening and closing of a help page. The
 * fixture builds three pages with two buttons and steps one frame, and the tests then call the
 * page methods directly and read back the picture and the buttons' visibility. The help test
 * stands alone with its own world and follows the panel together with the background's
 * raycastTarget.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "module/ui/AdsPages.h"
#include "module/ui/CloseContent.h"

namespace {

class AdsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The textures look alike; a page is recognised by the address of its texture.
        for (int i = 0; i < 3; ++i) textures.push_back(std::make_unique<engine::Texture2D>(1, 1));
        engine::GameObject* viewer = world.CreateGameObject("AdsViewer");
        image = viewer->AddComponent<engine::Image>();
        ads = viewer->AddComponent<AdsPages>();
        ads->Ads = image;
        for (const auto& t : textures) ads->pages.emplace_back(t.get());
        next = world.CreateGameObject("Next")->AddComponent<engine::Button>();
        previous = world.CreateGameObject("Previous")->AddComponent<engine::Button>();
        // The first page has nothing before it, so this button starts hidden.
        previous->gameObject()->SetActive(false);
        ads->NextButton = next;
        ads->PreviousButton = previous;
        // Lets the viewer start, so that page 0 is on the image before a test turns pages.
        world.StepFrames(1);
    }
    // Looks at what the image really displays rather than at CurrentPages, so the two can be
    // checked against each other; -1 means none of the pages.
    int Shown() const {
        for (size_t i = 0; i < textures.size(); ++i)
            if (image->sprite.get() == textures[i].get()) return static_cast<int>(i);
        return -1;
    }
    bool NextVisible() const { return next->gameObject()->activeSelf(); }
    bool PreviousVisible() const { return previous->gameObject()->activeSelf(); }

    engine::World world;
    std::vector<std::unique_ptr<engine::Texture2D>> textures;
    engine::Image* image = nullptr;
    AdsPages* ads = nullptr;
    engine::Button* next = nullptr;
    engine::Button* previous = nullptr;
};

TEST_F(AdsPagesTest, NextAndPreviousWalkThePagesAndHideTheButtonAtEachEnd) {
    EXPECT_EQ(Shown(), 0);
    ads->NextPages();
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(NextVisible());
    EXPECT_TRUE(PreviousVisible());
    ads->NextPages();
    EXPECT_EQ(Shown(), 2);
    EXPECT_FALSE(NextVisible());
    EXPECT_TRUE(PreviousVisible());
    ads->PreviousPages();
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(NextVisible());
    ads->PreviousPages();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(ads->CurrentPages, 0);
    EXPECT_FALSE(PreviousVisible());
    EXPECT_TRUE(NextVisible());
}

TEST_F(AdsPagesTest, APressPastAnEndStaysOnTheEndPage) {
    // Three pages need two steps, 0 to 1 to 2, so the last two calls go past the end and must have
    // no effect. The loop below does the same at the front.
    for (int i = 0; i < 4; ++i) ads->NextPages();
    EXPECT_EQ(ads->CurrentPages, 2);
    EXPECT_EQ(Shown(), 2);
    for (int i = 0; i < 4; ++i) ads->PreviousPages();
    EXPECT_EQ(ads->CurrentPages, 0);
    EXPECT_EQ(Shown(), 0);
}

TEST(CloseContentTest, HelpPanelsOpenOverACatchingBackgroundAndClose) {
    engine::World world;
    engine::GameObject* help = world.CreateGameObject("HelpButton");
    auto* bg = help->AddComponent<engine::Image>();
    // Starts off, so that both changes of the flag come from CloseContent.
    bg->raycastTarget = false;
    auto* content = help->AddComponent<CloseContent>();
    engine::GameObject* page = world.CreateGameObject("HelpPage");
    page->SetActive(false);
    content->HelpPanel.emplace_back(page);
    world.StepFrames(1);
    content->ShowContent();
    EXPECT_TRUE(page->activeSelf());
    EXPECT_TRUE(bg->raycastTarget);
    content->ClosingContent();
    EXPECT_FALSE(page->activeSelf());
    EXPECT_FALSE(bg->raycastTarget);
}

}  // namespace
