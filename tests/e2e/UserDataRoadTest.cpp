// User data through the host entry of the shipped loading scene's "GameManager": each accepted message asks
// the costume service for the equipped item with the credentials stored so far, and the stored costume
// dresses the lobby companion.
#include "e2e/ShippedModule.h"
#include "engine/input/KeyCode.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/ui/ImageLoader.h"

namespace {

class UserDataRoad : public shipped::ShippedModule {};

const std::string kEquippedGet = "GET /api/bexo-ingame/equipped-item ";

TEST_F(UserDataRoad, EachUserDataMessageAsksOnceWithTheMergedCredentialsAndDressesTheLobby) {
    ASSERT_EQ(store->SetEquippedItem(userId, {1, 8, 1, 1}).status, costume::WriteStatus::Ok);
    StartModule();
    // The costume initialisation asks before the host has spoken: refused, nothing to wear yet.
    ASSERT_TRUE(RunUntil([&] { return ServiceCount(kEquippedGet + "401") == 1; }));
    EXPECT_TRUE(SlotContents(CompanionIn("MainScene"), shipped::kBackSlot).empty());

    // The token alone: the key is still missing, so the service refuses.
    Send("GetUserDataFromReact", R"({"message_type":"user_data","user":{"user_token":"road-token"}})");
    ASSERT_TRUE(RunUntil([&] { return ServiceCount(kEquippedGet + "401") == 2; }));
    // The key alone: sent with the token kept from before, so the service answers.
    Send("GetUserDataFromReact", R"({"message_type":"user_data","user":{"api_key":"road-key"}})");
    ASSERT_TRUE(RunUntil([&] { return ServiceCount(kEquippedGet + "200") == 1; }));

    engine::GameObject* bexo = CompanionIn("MainScene");
    ASSERT_TRUE(RunUntil([&] {
        return SlotContents(bexo, shipped::kBackSlot) == std::vector<std::string>{"WizardCape(Clone)"};
    }));
    EXPECT_EQ(SlotContents(bexo, shipped::kHeadSlot), std::vector<std::string>{"WizardHat(Clone)"});
    EXPECT_EQ(SlotContents(bexo, shipped::kRightHandSlot), std::vector<std::string>{"Wand(Clone)"});
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");

    // A wallpaper alone keeps both credentials and still asks.
    Send(
        "GetUserDataFromReact",
        R"({"message_type":"user_data","user":{"lobby_wallpaper":"ui/background/lobby/gradient_lightblue.png"}})");
    ASSERT_TRUE(RunUntil([&] { return ServiceCount(kEquippedGet + "200") == 2; }));

    // The client's test keys reach the service too.
    script.KeyTap(engine::KeyCode::R);
    ASSERT_TRUE(RunUntil([&] { return ServiceCount("GET /api/bexo-ingame/balance 200") == 1; }));

    // One request per message, no more.
    Frames(120);
    EXPECT_EQ(ServiceCount(kEquippedGet + "401"), 2u);
    EXPECT_EQ(ServiceCount(kEquippedGet + "200"), 2u);
    for (const auto& line : log->Texts()) {
        EXPECT_EQ(line.find(shipped::kToken), std::string::npos) << line;
        EXPECT_EQ(line.find(shipped::kKey), std::string::npos) << line;
    }
}

TEST_F(UserDataRoad, AWallpaperSentWhileTheFittingRoomShowsIsOnTheLobbyOnReturn) {
    StartModule();
    engine::GameObject* background = CompanionIn("MainScene")->transform()->Find("Background")->gameObject();
    auto* loader = background->GetComponent<ImageLoader>();
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(loader->currentTexture(), nullptr);  // no wallpaper yet

    Navigate("shop");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
    Send(
        "GetUserDataFromReact",
        R"({"message_type":"user_data","user":{"lobby_wallpaper":"ui/background/lobby/gradient_lightblue.png"}})");
    Frames(30);
    Navigate("lobby");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("MainScene"); }));
    ASSERT_TRUE(RunUntil([&] { return loader->currentTexture() != nullptr; }, 600));
    EXPECT_FALSE(log->ContainsSubstring("Addressable texture load failed"));
}

}  // namespace
