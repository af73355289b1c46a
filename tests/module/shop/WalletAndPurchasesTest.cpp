// The wallet, the purchase panel, the item buttons' hand-over and the local purchase, on a small
// fitting-room object built in code, with the profile file in a folder of its own and the purchase POST
// captured off the wire.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Application.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "module/shop/ChangeConfirmationBG.h"
#include "module/shop/CheckUserItemList.h"
#include "module/shop/CurrentUserInformation.h"
#include "module/shop/PurchasingCostumeController.h"
#include "module/wardrobe/FiitingRoomController.h"
#include "support/RawCaptureServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::GameObject;

// World time per step, so Seconds(0.3) runs about 18 frames however fast the machine is.
constexpr double kFrame = 1.0 / 60.0;

// Binary mode keeps every byte as written, so profiles can be compared exactly. A file that cannot
// be opened gives an empty string rather than an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own folder, world and log capture. A test puts its profile or settings in
// place first and then calls Build, because the wallet reads the profile while the world is being
// stepped there.
class WalletFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name holds a '/': one folder level, so that TearDown removes all of it.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart.
        folder = fs::temp_directory_path() / ("companion-wallet-" + std::to_string(::getpid()) + "-" + name);
        // A folder left by an aborted run with the same process id would otherwise make a fresh
        // installation look like an existing one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Set before any component exists, so that the wallet reads and writes in this folder from
        // its first frame.
        engine::Application::SetPersistentDataPath(folder.string());
        // The settings are shared by the whole process. The service purchase tests point them at a
        // local server, so the old values are kept here for TearDown to put back.
        savedSettings = engine::Settings::Current();
    }
    void TearDown() override {
        engine::Settings::SetCurrent(savedSettings);
        fs::remove_all(folder);
    }

    fs::path ProfilePath() const { return folder / "UserProfileInfo.json"; }
    // The temporary stream closes at the end of the statement, so the text is on disk when this
    // returns. Call it before Build if the wallet is to find it.
    void WriteProfile(const std::string& text) const {
        std::ofstream(ProfilePath(), std::ios::binary) << text;
    }
    // Parses the file again on each call, so it shows what was really saved and not what the
    // wallet holds in memory.
    engine::data::Json SavedProfile() const { return engine::data::Json::parse(ReadText(ProfilePath())); }

    // The wardrobe object of the fitting room with the wallet, the panel and the view; one item's
    // purchase controls; the conversion warning sign. Stepped until the panel holds the profile.
    void Build(const std::string& itemCode = "CostumeTomato_1") {
        wardrobe = world.CreateGameObject("FittingRoomController");
        warning = world.CreateGameObject("WarningSign");
        // Starts hidden, so a later activeSelf of true can only come from the wallet showing it.
        warning->SetActive(false);
        confirmation = world.CreateGameObject("ConfirmationPanel");
        // Starts fully transparent, so an alpha of 1 later proves that the fade-in ran.
        confirmation->AddComponent<engine::CanvasGroup>()->alpha = 0;
        confirmation->SetActive(false);
        localPanel = world.CreateGameObject("LocalConfirm");
        localPanel->SetActive(false);
        picture = world.CreateGameObject("Picture")->AddComponent<engine::Image>();
        title = world.CreateGameObject("Title")->AddComponent<engine::Text>();

        wallet = wardrobe->AddComponent<CurrentUserInformation>();
        wallet->WarningSign = warning;
        panel = wardrobe->AddComponent<PurchasingCostumeController>();
        panel->ConfirmationPanel = confirmation;
        panel->currPic = picture;
        panel->Title = title;
        view = wardrobe->AddComponent<FiitingRoomController>();
        // The view and the item's controls are given the same panel, so its activeSelf tells
        // whether the purchase dialog is open whichever of the two changed it.
        view->ConfirmationPanels = {engine::Ref<GameObject>(localPanel)};

        GameObject* controls = world.CreateGameObject("Purchase");
        controls->setTag("Purchasing");
        item = controls->AddComponent<CheckUserItemList>();
        item->ItemCode = itemCode;
        item->ConfirmationPanel = {engine::Ref<GameObject>(localPanel)};
        // Waits for both holders of the profile, since tests use the panel and the item straight
        // after this. A failed assertion here returns from Build only; the calling test goes on.
        ASSERT_TRUE(StepUntil([&] { return panel->UPD2 && item->UPD2; }));
    }

    // The condition is checked before the first step, so one that already holds costs no frame.
    // The limit is real time, not world time: it only ends a run that hangs, and false then means
    // the condition was never seen to hold.
    bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step(kFrame);
            // Leaves real time for work that does not advance with the frames, such as network
            // traffic; without it the loop would only spin through world time.
            std::this_thread::sleep_for(200us);
        }
        return true;
    }
    // Steps a fixed span of world time without waiting in real time, for checks that something has
    // or has not happened by a given moment.
    void Seconds(double s) { world.StepSeconds(s, kFrame); }

    // Captures from the fixture's construction on, so the messages of the wallet's start-up are
    // included.
    engine::ScopedLogCapture log;
    fs::path folder;
    engine::Settings savedSettings;
    engine::World world;
    // The world owns the objects and components; these pointers only borrow them and stay null
    // until a test or Build creates them.
    GameObject* wardrobe = nullptr;
    GameObject* warning = nullptr;
    GameObject* confirmation = nullptr;
    GameObject* localPanel = nullptr;
    engine::Image* picture = nullptr;
    engine::Text* title = nullptr;
    CurrentUserInformation* wallet = nullptr;
    PurchasingCostumeController* panel = nullptr;
    FiitingRoomController* view = nullptr;
    CheckUserItemList* item = nullptr;
    // Owns the textures that the item buttons point to. Held by pointer so that their addresses
    // stay the same when the vector grows.
    std::vector<std::unique_ptr<engine::Texture2D>> pictures;
};

// ---------------------------------------------------------------------------------------------------------
// Local purchases: a table of item codes tried one after the other.

struct LocalPurchaseCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::optional<std::string> profile;              // the file before the run; none: a fresh installation
    std::vector<std::string> codes;                  // tried in order, each with the panel open
    // Needs one entry for each code, as both lists are read with the same index.
    std::vector<int> coinsAfter;                     // the saved balance after each try
    // An empty list has a meaning of its own: no try may succeed, and the file must stay the same
    // byte for byte.
    std::vector<std::pair<std::string, int>> flags;  // in the saved profile at the end
};

class LocalPurchase : public WalletFixture, public ::testing::WithParamInterface<LocalPurchaseCase> {};

TEST_P(LocalPurchase, ChargesOnlyForAnItemFlagItCanAffordAndDoesNotOwn) {
    const LocalPurchaseCase& c = GetParam();
    // The file has to be there before Build; without one the wallet creates a profile with 1500
    // coins.
    if (c.profile) WriteProfile(*c.profile);
    Build();
    // Read after Build, so that on a fresh installation the newly created file is the baseline for
    // the unchanged check.
    const std::string before = ReadText(ProfilePath());
    for (size_t i = 0; i < c.codes.size(); ++i) {
        // The same component is used for every try, so whatever it keeps from one purchase is
        // there for the next.
        item->ItemCode = c.codes[i];
        item->ConfirmBuying();
        // A purchase closes the panel, so each try has to open it again; a try with the panel shut
        // would not test the normal path.
        ASSERT_TRUE(localPanel->activeSelf());
        item->AttemptToBuy();
        // The balance exists in three places: the file, the wallet's counter and the profile
        // object. A purchase that updates only some of them fails here.
        EXPECT_EQ(SavedProfile()["CointAmount"], c.coinsAfter[i]) << "try " << i << " (" << c.codes[i] << ")";
        EXPECT_EQ(wallet->CoinCount, c.coinsAfter[i]);
        EXPECT_EQ(wallet->UPD->CointAmount, c.coinsAfter[i]);
    }
    for (const auto& [flag, value] : c.flags) EXPECT_EQ(SavedProfile()[flag], value) << flag;
    // Comparing the whole text also catches a needless save, which would change the layout even
    // with equal values.
    if (c.flags.empty()) {
        EXPECT_EQ(ReadText(ProfilePath()), before) << "nothing bought, nothing written";
    }
}

// Every item costs 500. A fresh profile goes 1500, 1000, 500, 0, and the fourth try leaves 0. That
// try is both owned and unaffordable, so OwnedItemIsNotChargedAgain repeats a purchase with 1000
// coins left, where only the flag can stop it. With 900 coins and the tomato owned, the first try
// leaves 900 and the broccoli takes it to 400. The 499 case is one coin short. The codes IdName
// and CointAmount are real profile fields, yet must not be bought as items.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPurchase,
    ::testing::Values(
        LocalPurchaseCase{
            "ThreeOnAFreshProfileThenAFourthDoesNothing",
            std::nullopt,
            {"CostumeTomato_1", "CostumeCat_1", "CostumeBrocoli_1", "CostumeTomato_1"},
            {1000, 500, 0, 0},
            {{"CostumeTomato_1", 1}, {"CostumeCat_1", 1}, {"CostumeBrocoli_1", 1}, {"GemAmount", 0}}},
        LocalPurchaseCase{"CatSetsItsFlagAndTakes500",
                          std::nullopt,
                          {"CostumeCat_1"},
                          {1000},
                          {{"CostumeCat_1", 1}, {"CostumeTomato_1", 0}, {"CostumeBrocoli_1", 0}}},
        LocalPurchaseCase{"TextFieldIsNoItemFlag", std::nullopt, {"IdName"}, {1500}, {}},
        LocalPurchaseCase{"UnknownCodeIsNoItemFlag", std::nullopt, {"CostumeDragon_1"}, {1500}, {}},
        LocalPurchaseCase{"BalanceFieldIsNoItem", std::nullopt, {"CointAmount"}, {1500}, {}},
        LocalPurchaseCase{"OwnedItemIsNotChargedAgain",
                          std::nullopt,
                          {"CostumeCat_1", "CostumeCat_1"},
                          {1000, 1000},
                          {{"CostumeCat_1", 1}}},
        LocalPurchaseCase{
            "FlagSetInTheFileCountsAsOwned",
            R"({"IdName":"","CointAmount":900,"GemAmount":3,"CostumeTomato_1":1,"CostumeCat_1":0,"CostumeBrocoli_1":0})",
            {"CostumeTomato_1", "CostumeBrocoli_1"},
            {900, 400},
            {{"CostumeTomato_1", 1}, {"CostumeBrocoli_1", 1}, {"GemAmount", 3}}},
        LocalPurchaseCase{
            "499CoinsBuyNothing",
            R"({"IdName":"","CointAmount":499,"GemAmount":0,"CostumeTomato_1":0,"CostumeCat_1":0,"CostumeBrocoli_1":0})",
            {"CostumeTomato_1"},
            {499},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalletFixture, APurchaseClosesTheConfirmationPanelsAndANewProfileIsRewrittenIndented) {
    Build();
    const std::string fresh = ReadText(ProfilePath());
    // An exact text comparison, so the order of the keys and the lack of spaces are fixed here as
    // well as the starting values.
    EXPECT_EQ(
        fresh,
        R"({"IdName":"","CointAmount":1500,"GemAmount":0,"CostumeTomato_1":0,"CostumeCat_1":0,"CostumeBrocoli_1":0})");
    EXPECT_TRUE(log->Contains("Profile file not found! Creating a new one."));
    item->ConfirmBuying();
    item->AttemptToBuy();
    EXPECT_FALSE(localPanel->activeSelf());
    const std::string saved = ReadText(ProfilePath());
    // The new profile is a single line, so a line break shows that the purchase wrote the file
    // again in the indented form.
    EXPECT_NE(saved.find("\n"), std::string::npos) << saved;
    EXPECT_EQ(SavedProfile()["CointAmount"], 1000);
}

TEST_F(WalletFixture, LeavingTheFittingRoomDuringTheStartUpStillLoadsTheWalletOnTheNextVisit) {
    // Built by hand because Build steps until loading is done, while this test has to interrupt
    // it.
    wardrobe = world.CreateGameObject("FittingRoomController");
    wallet = wardrobe->AddComponent<CurrentUserInformation>();
    panel = wardrobe->AddComponent<PurchasingCostumeController>();
    GameObject* controls = world.CreateGameObject("Purchase");
    controls->setTag("Purchasing");
    item = controls->AddComponent<CheckUserItemList>();
    Seconds(0.5);
    // Back to the lobby half a second in: the fitting room's objects go inactive, and with them their tasks.
    wardrobe->SetActive(false);
    controls->SetActive(false);
    // Time goes on while both objects are inactive, so whatever loading was cut off has to be
    // taken up again after they return.
    Seconds(3);
    wardrobe->SetActive(true);
    controls->SetActive(true);
    ASSERT_TRUE(StepUntil([&] { return panel->UPD2 && item->UPD2; }));
    // Panel and item must both end up with the wallet's own profile, because a purchase through
    // one has to show in the wallet's balance.
    EXPECT_EQ(panel->UPD2, wallet->UPD);
    EXPECT_EQ(item->UPD2, wallet->UPD);
    EXPECT_EQ(wallet->CoinCount, 1500);
    // The capture covers both visits, so a count of one means that the interrupted start did not
    // lead to a second new profile.
    EXPECT_EQ(log->Count("Profile file not found! Creating a new one."), 1u);
}

TEST_F(WalletFixture, GiveCoinAddsUpTo99CoinsAndUpTo9GemsAndSaves) {
    Build();
    // The seed makes the 200 draws repeatable. With 100 equally likely coin values, one given
    // value stays out of 200 draws about 13 times in 100, so without a fixed seed the check for
    // both ends would fail now and then. A change to the seed, or to the number or order of draws
    // in giveCoin, can fail it too although the ranges are right.
    engine::Random::Current().Seed(7);
    int coinsSeen = 0, gemsSeen = 0;
    for (int i = 0; i < 200; ++i) {
        // The balances are running totals, so the amount given is the difference from the values
        // before the call.
        const int coins = wallet->CoinCount, gems = wallet->GemCount;
        wallet->giveCoin();
        const int addedCoins = wallet->CoinCount - coins, addedGems = wallet->GemCount - gems;
        ASSERT_GE(addedCoins, 0);
        ASSERT_LE(addedCoins, 99);
        ASSERT_GE(addedGems, 0);
        ASSERT_LE(addedGems, 9);
        // Bit 1 records the top of the range and bit 2 records zero. Adding 99 once and 0 once
        // gives 1 | 2 = 3, while a value in between, such as 57, adds nothing.
        coinsSeen |= addedCoins == 99 ? 1 : addedCoins == 0 ? 2 : 0;
        gemsSeen |= addedGems == 9 ? 1 : addedGems == 0 ? 2 : 0;
    }
    // Both ends of both ranges come up.
    EXPECT_EQ(coinsSeen, 3);
    EXPECT_EQ(gemsSeen, 3);
    // Read once after the loop, so the file must include the very last gift.
    EXPECT_EQ(SavedProfile()["CointAmount"], wallet->CoinCount);
    EXPECT_EQ(SavedProfile()["GemAmount"], wallet->GemCount);
}

// ---------------------------------------------------------------------------------------------------------
// Conversion.

struct ConversionCase {
    const char* name;
    int coins;
    int coinsAfter;
    int gemsAfter;
    // Also decides how the file is checked: unchanged when true, saved with the new balances when
    // false.
    bool warned;
};

class Conversion : public WalletFixture, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversion, TurnsAThousandCoinsIntoTenGemsOrShowsTheWarningForASecond) {
    const ConversionCase& c = GetParam();
    // Starting with 5 gems tells adding to the balance from replacing it: a conversion must give
    // 15, not 10.
    WriteProfile(R"({"IdName":"","CointAmount":)" + std::to_string(c.coins) +
                 R"(,"GemAmount":5,"CostumeTomato_1":0,"CostumeCat_1":0,"CostumeBrocoli_1":0})");
    Build();
    const std::string before = ReadText(ProfilePath());
    wallet->CovertCoinToGem();
    EXPECT_EQ(warning->activeSelf(), c.warned);
    // The two waits close in on the one second for which the warning shows: still there after 0.9
    // s, gone after 1.1 s. The margin on each side absorbs the rounding to whole frames.
    Seconds(0.9);
    EXPECT_EQ(warning->activeSelf(), c.warned);
    Seconds(0.2);
    EXPECT_FALSE(warning->activeSelf());
    EXPECT_EQ(wallet->CoinCount, c.coinsAfter);
    EXPECT_EQ(wallet->GemCount, c.gemsAfter);
    if (c.warned) {
        // A refused conversion must not write at all, so the text is compared and not just the
        // values.
        EXPECT_EQ(ReadText(ProfilePath()), before);
    } else {
        EXPECT_EQ(SavedProfile()["CointAmount"], c.coinsAfter);
        EXPECT_EQ(SavedProfile()["GemAmount"], c.gemsAfter);
    }
}

// 999 is one coin short, so it warns and changes nothing. 1000 is just enough: 0 coins and 5 + 10
// = 15 gems. 2500 shows that one call converts a single thousand: 1500 coins and 15 gems, not 25.
INSTANTIATE_TEST_SUITE_P(Cases, Conversion,
                         ::testing::Values(ConversionCase{"With999", 999, 999, 5, true},
                                           ConversionCase{"With1000", 1000, 0, 15, false},
                                           ConversionCase{"With2500", 2500, 1500, 15, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalletFixture, BalanceTextsChangeOnlyWhenRefreshedAndBalancesSaturate) {
    // The coins start 47 below the largest int and the gems 48 above the smallest, so a change of
    // 100 in either direction passes the limit. The item flags and the name are left out, which
    // the wallet must accept.
    WriteProfile(R"({"CointAmount":2147483600,"GemAmount":-2147483600})");
    Build();
    auto* coins = world.CreateGameObject("CoinText")->AddComponent<engine::Text>();
    auto* gems = world.CreateGameObject("GemText")->AddComponent<engine::Text>();
    wallet->CoinCurrency = coins;
    wallet->GemCurrency = gems;
    // The texts were attached after the profile was loaded, so they stay empty until the first
    // refresh.
    EXPECT_EQ(coins->text, "");
    wallet->UpdateCurrencyStats();
    EXPECT_EQ(coins->text, "2147483600");
    // giveCoin and conversions add to a balance near the limit: it stops at the limit instead of wrapping.
    wallet->UpdateCurrency(100, -100);
    // The balance has already changed, but the text keeps the old number until UpdateCurrencyStats
    // copies it over.
    EXPECT_EQ(coins->text, "2147483600");
    wallet->UpdateCurrencyStats();
    EXPECT_EQ(coins->text, "2147483647");
    EXPECT_EQ(gems->text, "-2147483648");
    // The limited value is what gets saved, not the sum that would have overflowed.
    EXPECT_EQ(SavedProfile()["CointAmount"], 2147483647);
}

// ---------------------------------------------------------------------------------------------------------
// The service purchase: the panel's codes on the wire, whatever the price, when 500 coins are there.

struct ServicePurchaseCase {
    const char* name;
    int coins;
    // Only sent along in the request; the check before posting looks at the coins alone.
    int price;
    bool posted;
};

class ServicePurchase : public WalletFixture, public ::testing::WithParamInterface<ServicePurchaseCase> {};

TEST_P(ServicePurchase, PostsThePanelsCodesWhenTheLocalBalanceIsAtLeast500) {
    const ServicePurchaseCase& c = GetParam();
    // Started first, because its base URL has to go into the settings before the components are
    // created.
    testing_support::RawCaptureServer peer(R"({"success":true,"message":"ok","data":[]})");
    // Changes a copy, so all other settings keep their values.
    engine::Settings settings = engine::Settings::Current();
    settings.costumeServiceBaseUrl = peer.BaseUrl();
    engine::Settings::SetCurrent(settings);
    WriteProfile(R"({"CointAmount":)" + std::to_string(c.coins) + "}");
    Build();

    // The five codes differ from one another, so two swapped fields would show up in the request
    // body.
    panel->UpdateEquipmentCode(7, c.price, 1, 2, 3);
    panel->ShowConfirmationPanel();
    // Long enough for the fade-in to finish, so that buying starts from a fully visible panel.
    Seconds(0.3);
    EXPECT_FLOAT_EQ(confirmation->GetComponent<engine::CanvasGroup>()->alpha, 1);
    panel->AttemptToBuy();
    // Faded out and deactivated in every case.
    Seconds(0.2);
    EXPECT_FALSE(confirmation->activeSelf());
    if (c.posted) {
        // The server can have the request before the client has dealt with the answer. Waiting for
        // no active request as well makes sure that the balance checks below come after the
        // answer.
        ASSERT_TRUE(StepUntil(
            [&] { return peer.Count() == 1 && world.Service<engine::HttpClient>().ActiveCount() == 0; }));
        const auto request = peer.Requests().front();
        EXPECT_EQ(request.requestLine, "POST /api/bexo-ingame/equipment-purchase HTTP/1.1");
        // Compared as text, so names, order and number format of the fields are all fixed by this
        // line.
        EXPECT_EQ(request.body, R"({"product_id":7,"currency_value":)" + std::to_string(c.price) +
                                    R"(,"currency_type_id":1,"status_id":2,"obtained_type_id":3})");
    } else {
        // There is no event to wait for when nothing is sent, so a wrong request gets half a
        // second to appear.
        Seconds(0.5);
        EXPECT_EQ(peer.Count(), 0u);
    }
    // The service purchase leaves the local coins alone, even after an answer that reports
    // success.
    EXPECT_EQ(wallet->CoinCount, c.coins);
    EXPECT_EQ(SavedProfile()["CointAmount"], c.coins);
}

// The first case posts a price of 2000 with only 500 coins; the second holds back a price of 100
// because 499 is under the limit. Together they show that 500 coins is the condition and the price
// is not.
INSTANTIATE_TEST_SUITE_P(Cases, ServicePurchase,
                         ::testing::Values(ServicePurchaseCase{"With500CoinsAndAHigherPrice", 500, 2000,
                                                               true},
                                           ServicePurchaseCase{"With499Coins", 499, 100, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalletFixture, TappingAnotherItemButtonOverwritesPictureTitleAndAllFiveCodes) {
    Build();
    // The codes count up from base, so base 20 gives 20 to 24 and each field has a value that
    // neither the other fields nor the other button use.
    auto makeButton = [&](const char* name, const char* label, int base) {
        GameObject* go = world.CreateGameObject(name);
        auto* button = go->AddComponent<engine::Button>();
        auto* handOver = go->AddComponent<ChangeConfirmationBG>();
        // Filled in the order of the calls: index 0 is the tomato's picture and index 1 the cat's.
        pictures.push_back(std::make_unique<engine::Texture2D>(2, 2));
        pictures.back()->setName(label);
        handOver->BG = pictures.back().get();
        handOver->Name = label;
        handOver->prod_id = base;
        handOver->curr_value = base + 1;
        handOver->curr_type_id = base + 2;
        handOver->stat_id = base + 3;
        handOver->obtain_id = base + 4;
        return button;
    };
    engine::Button* tomato = makeButton("Item_Tomato", "Tomato", 10);
    engine::Button* cat = makeButton("Item_Cat", "Cat", 20);
    world.Step(kFrame);  // the hand-overs start and bind their buttons

    // Pressed first so that the panel holds a full set of other values for the cat to replace.
    tomato->Press();
    EXPECT_EQ(title->text, "Tomato");
    cat->Press();
    EXPECT_EQ(title->text, "Cat");
    EXPECT_EQ(picture->sprite.get(), pictures[1].get());
    EXPECT_EQ(panel->product_id, 20);
    EXPECT_EQ(panel->currency_value, 21);
    EXPECT_EQ(panel->currency_type_id, 22);
    EXPECT_EQ(panel->status_id, 23);
    EXPECT_EQ(panel->obtains_id, 24);
}

// ---------------------------------------------------------------------------------------------------------
// The profile file as the wallet: what is found at start.

struct ProfileStartCase {
    const char* name;
    // Runs on the profile path before Build and leaves there whatever the wallet is to find.
    std::function<void(const fs::path&)> prepare;
    bool setAside;
};

class ProfileStart : public WalletFixture, public ::testing::WithParamInterface<ProfileStartCase> {};

TEST_P(ProfileStart, AnUnreadableProfileIsSetAsideBeforeAFreshOneIsWritten) {
    const ProfileStartCase& c = GetParam();
    c.prepare(ProfilePath());
    // A folder at this path has no text to read, so for that case only its being moved is checked.
    const std::string original = fs::is_regular_file(ProfilePath()) ? ReadText(ProfilePath()) : "";
    Build();
    EXPECT_EQ(wallet->CoinCount, 1500);
    EXPECT_EQ(
        ReadText(ProfilePath()),
        R"({"IdName":"","CointAmount":1500,"GemAmount":0,"CostumeTomato_1":0,"CostumeCat_1":0,"CostumeBrocoli_1":0})");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Tests whether the name starts with this prefix. What follows the dash is not fixed here,
        // so only the beginning is compared.
        if (entry.path().filename().string().rfind("UserProfileInfo.json.unreadable-", 0) == 0)
            aside.push_back(entry.path());
    }
    if (!c.setAside) {
        EXPECT_TRUE(aside.empty());
        return;
    }
    // Has to stop the test on failure, because the checks below use the first entry.
    ASSERT_EQ(aside.size(), 1u);
    if (fs::is_regular_file(aside[0])) {
        EXPECT_EQ(ReadText(aside[0]), original);
    }
    // The warning must contain the new file name, so that whoever reads the log can find the old
    // profile.
    bool warned = false;
    for (const auto& line : log->Lines()) {
        warned = warned || (line.level == engine::LogLevel::Warning &&
                            line.text.find(aside[0].filename().string()) != std::string::npos);
    }
    EXPECT_TRUE(warned);
}

// Missing has nothing to set aside. Torn ends in the middle of the document, and NotAnObject is
// valid JSON of the wrong kind, so parsing alone does not reject it. AFolder is not empty, so it
// has to be moved as a whole with its contents.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileStart,
    ::testing::Values(
        ProfileStartCase{"Missing", [](const fs::path&) {}, false},
        ProfileStartCase{"Empty", [](const fs::path& p) { std::ofstream(p) << ""; }, true},
        ProfileStartCase{
            "Torn", [](const fs::path& p) { std::ofstream(p) << R"({"IdName":"","CointAmount":15)"; }, true},
        ProfileStartCase{"NotAnObject", [](const fs::path& p) { std::ofstream(p) << "[1500]"; }, true},
        ProfileStartCase{"AFolder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalletFixture, AProfileThatCannotBeSetAsideIsNeverOverwritten) {
    // A folder that can be read but not changed: the old file stays as it was, however the balance moves.
    WriteProfile("not json");
    ::chmod(folder.c_str(), 0555);
    // A user such as root can write in spite of the mode bits, and then the situation cannot be
    // produced. The mode is put back before skipping, because TearDown still has to empty the
    // folder.
    if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "permissions do not bind this user";
    }
    // Must still finish loading: the wallet works on a fresh profile in memory, although it can
    // save nothing.
    Build();
    wallet->UpdateCurrency(-500, 0);
    ::chmod(folder.c_str(), 0755);
    // The folder is writable again by now, as TearDown needs to delete the file in it.
    EXPECT_EQ(ReadText(ProfilePath()), "not json");
    // 1500 - 500: the balance moves in memory while the file stays behind.
    EXPECT_EQ(wallet->CoinCount, 1000);
    EXPECT_TRUE(log->ContainsSubstring("not set aside"));
}

}  // namespace
