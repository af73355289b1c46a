// The shipped fitting room's outfit buttons against the costume restore, through the host entry and the
// reference costume service.
#include <fstream>
#include <iterator>

#include "e2e/ShippedModule.h"
#include "engine/ui/Button.h"

namespace {

namespace fs = std::filesystem;

class ShippedWardrobe : public shipped::ShippedModule {};

TEST_F(ShippedWardrobe, ATapThatSupersedesTheRestoresAttachmentIsWrittenToTheCostumeFile) {
    // The knight: four outfit objects, so its restore takes a few frames to attach.
    ASSERT_EQ(store->SetEquippedItem(userId, {1, 6, 1, 1}).status, costume::WriteStatus::Ok);
    StartModule();
    // Nothing has told the module who the user is: the restore waits, polling.
    Navigate("shop");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
    auto* button = world().Find("Item_Wizard")->GetComponent<engine::Button>();
    ASSERT_TRUE(RunUntil([&] { return button->onClick.listenerCount() > 0; }));
    const fs::path costumeFile = root / "data" / "characterCustomization.json";
    ASSERT_FALSE(fs::exists(costumeFile));

    // The user data lets the service answer; the next poll restores the knight, and the wizard is tapped
    // while that first attachment is still under way.
    const size_t resets = log->Count("clearing costume");
    Send("GetUserDataFromReact", shipped::kUserData);
    ASSERT_TRUE(RunUntil([&] { return log->Count("clearing costume") > resets; }));
    button->Press();

    engine::GameObject* bexo = CompanionIn("FittingRoom_Scene");
    ASSERT_TRUE(RunUntil([&] {
        return SlotContents(bexo, shipped::kBackSlot) == std::vector<std::string>{"WizardCape(Clone)"};
    }));
    ASSERT_TRUE(RunUntil([&] { return fs::exists(costumeFile); }, 120)) << "the tap was not written";
    std::ifstream in(costumeFile);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("\"WizardHat\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Knight"), std::string::npos) << text;
}

}  // namespace
