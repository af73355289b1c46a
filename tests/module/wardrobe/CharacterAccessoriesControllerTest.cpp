// Accessories: a button chooses a template, the spawn puts a copy at the point 0.3 s later after
// emptying it; the companion hands its points over when it is spawned.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "module/wardrobe/AddingTemplateToButton.h"
#include "module/wardrobe/CharacterAccessoriesController.h"

namespace {

using engine::GameObject;
using engine::ObjectTemplate;
using Accessories = CharacterAccessoriesController;

// Gives null when the JSON does not parse. The height of 0.2 is there for the tests to find again
// on the spawned copy.
std::shared_ptr<ObjectTemplate> MakeTemplate(const std::string& name) {
    std::string error;
    auto doc = engine::SceneDocument::Parse(R"({"template":{"name":")" + name + R"(","position":[0,0.2,0]}})",
                                            name + ".json", error);
    return doc ? std::make_shared<ObjectTemplate>(doc) : nullptr;
}

class AccessoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Buttons and controller are handed plain pointers from get(), so the fixture holds on to
        // the templates for the whole test.
        hat = MakeTemplate("PartyHat");
        crown = MakeTemplate("Crown");
        bow = MakeTemplate("TailBow");
        wardrobe = world.CreateGameObject("FittingRoomController");
        controller = wardrobe->AddComponent<Accessories>();
        // A companion whose points sit deep in its rig.
        companion = world.CreateGameObject("BEXO_v4(Clone)");
        GameObject* head = world.CreateGameObject("HeadBone");
        head->transform()->SetParent(companion->transform());
        for (const char* name : {"Accessory_Head"}) {
            world.CreateGameObject(name)->transform()->SetParent(head->transform());
        }
        for (const char* name : {"Accessory_LeftHand", "Accessory_Back", "Accessory_Tail"}) {
            world.CreateGameObject(name)->transform()->SetParent(companion->transform());
        }
        // The points are looked up by name, so they must already hang below the companion. The
        // head point lies two levels down, which a search among direct children would miss.
        controller->AssigningBody(companion->transform());
    }
    // An accessory button as the scene holds one, bound at wake-up.
    engine::Button* MakeButton(const std::shared_ptr<ObjectTemplate>& chosen,
                               const std::string& tag = "Untagged", bool empty = false) {
        GameObject* go = world.CreateGameObject("Button");
        go->setTag(tag);
        // Inactive while it is put together, so that the template and the empty flag are set
        // before SetActive(true) wakes the component and it binds.
        go->SetActive(false);
        auto* button = go->AddComponent<engine::Button>();
        auto* adding = go->AddComponent<AddingTemplateToButton>();
        adding->TargetObj = chosen.get();
        adding->_isEmpty = empty;
        go->SetActive(true);
        return button;
    }
    // Names are listed in child order, so comparing with a one-element list also proves that
    // nothing older is left.
    std::vector<std::string> Under(const engine::Ref<engine::Transform>& point) const {
        std::vector<std::string> names;
        for (engine::Transform* child : point->children()) names.push_back(child->gameObject()->name());
        return names;
    }
    void Seconds(double s) { world.StepSeconds(s, 1.0 / 60); }

    engine::ScopedLogCapture log;
    engine::World world;
    std::shared_ptr<ObjectTemplate> hat, crown, bow;
    GameObject* wardrobe = nullptr;
    GameObject* companion = nullptr;
    Accessories* controller = nullptr;
};

TEST_F(AccessoriesTest, TheCompanionHandsOverItsFourPoints) {
    ASSERT_TRUE(controller->BEXO_HEAD);
    EXPECT_EQ(controller->BEXO_HEAD->gameObject()->name(), "Accessory_Head");
    EXPECT_EQ(controller->BEXO_LEFT_HAND->gameObject()->name(), "Accessory_LeftHand");
    EXPECT_EQ(controller->BEXO_BACK->gameObject()->name(), "Accessory_Back");
    EXPECT_EQ(controller->BEXO_TAIL->gameObject()->name(), "Accessory_Tail");
    // The companion has no point for the body, and its reference stays empty.
    EXPECT_FALSE(controller->BEXO_BODY);
}

TEST_F(AccessoriesTest, ASecondChoiceReplacesTheFirstAfterThreeTenthsOfASecond) {
    engine::Button* hatButton = MakeButton(hat);
    engine::Button* crownButton = MakeButton(crown);
    hatButton->Press();
    // A tap only makes the choice; nothing appears until a spawn is asked for.
    EXPECT_EQ(controller->CurrObj.get(), hat.get());
    controller->SpawnHeadObject();
    Seconds(0.25);
    // 0.25 s is short of the 0.3 s delay, and the next 0.1 s takes the clock past it to 0.35 s.
    EXPECT_TRUE(Under(controller->BEXO_HEAD).empty());
    Seconds(0.1);
    EXPECT_EQ(Under(controller->BEXO_HEAD), std::vector<std::string>{"PartyHat(Clone)"});
    // The copy keeps the template's position relative to the point it hangs on.
    EXPECT_NEAR(controller->BEXO_HEAD->children()[0]->localPosition().y, 0.2f, 1e-6);

    crownButton->Press();
    controller->SpawnHeadObject();
    Seconds(0.4);
    EXPECT_EQ(Under(controller->BEXO_HEAD), std::vector<std::string>{"Crown(Clone)"});
}

TEST_F(AccessoriesTest, TwoSpawnsWithinTheDelayLeaveOneInstance) {
    controller->CurrObj = hat.get();
    controller->SpawnHeadObject();
    Seconds(0.1);
    // Asked for at 0.1 s, this spawn is due at about 0.4 s, and the test runs on to 0.6 s. Two
    // copies would be left if the point were not emptied again.
    controller->SpawnHeadObject();
    Seconds(0.5);
    EXPECT_EQ(Under(controller->BEXO_HEAD), std::vector<std::string>{"PartyHat(Clone)"});
}

TEST_F(AccessoriesTest, EmptyButtonsClearOnlyTheHead) {
    controller->CurrObj = hat.get();
    controller->SpawnHeadObject();
    // The same choice serves both points, since CurrObj stays set after a spawn.
    controller->SpawnLeftHandObject();
    Seconds(0.4);
    ASSERT_EQ(Under(controller->BEXO_LEFT_HAND).size(), 1u);
    engine::Button* leftHandEmpty = MakeButton(nullptr, "Left_Hand", true);
    leftHandEmpty->Press();  // chooses nothing
    // A tap on an empty button must not wipe the earlier choice.
    EXPECT_EQ(controller->CurrObj.get(), hat.get());
    // With the tag "Left_Hand" the left hand keeps its copy; further down, the button tagged
    // "Head" empties the head and again leaves the left hand alone.
    leftHandEmpty->gameObject()->GetComponent<AddingTemplateToButton>()->EmptyTemplate();
    Seconds(0.1);
    EXPECT_EQ(Under(controller->BEXO_LEFT_HAND).size(), 1u);
    MakeButton(nullptr, "Head", true)->gameObject()->GetComponent<AddingTemplateToButton>()->EmptyTemplate();
    Seconds(0.1);
    EXPECT_TRUE(Under(controller->BEXO_HEAD).empty());
    EXPECT_EQ(Under(controller->BEXO_LEFT_HAND).size(), 1u);
}

TEST_F(AccessoriesTest, WithoutAPointTheSpawnWarnsAndLandsAtTheTopAndWithoutAChoiceItOnlyClears) {
    controller->CurrObj = bow.get();
    controller->SpawnTailObject();
    Seconds(0.4);
    ASSERT_EQ(Under(controller->BEXO_TAIL), std::vector<std::string>{"TailBow(Clone)"});
    // Without a choice the spawn still empties its point after the delay, and puts nothing in its
    // place.
    controller->CurrObj = nullptr;
    controller->SpawnTailObject();
    Seconds(0.4);
    EXPECT_TRUE(Under(controller->BEXO_TAIL).empty());

    // With the point taken away the copy is still made, but without a parent.
    controller->BEXO_BACK = nullptr;
    controller->CurrObj = bow.get();
    controller->SpawnBackObject();
    Seconds(0.4);
    EXPECT_TRUE(log->Contains("Parent Transform is not assigned."));
    // The bow on the tail was cleared above, so this name can only find the new copy.
    GameObject* top = world.Find("TailBow(Clone)");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->transform()->parent(), nullptr);
}

}  // namespace
