// The shop of the shipped fitting room, headless, with the embedded content and the reference costume
// service, driven by taps on the screen: a buy control fills the confirmation panel and confirm posts the
// purchase, which the service stores; a purchase with coins sets the item's flag and the balance in the
// saved profile; accessory buttons put their accessory under the companion's attachment point, a second
// one replaces it and the empty button clears it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "module/shop/CurrentUserInformation.h"
#include "module/shop/PurchasingCostumeController.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Ui takes the part before the first slash as the name of a root object and hands the rest to
// Find. The trailing slash lets a test append an item's own path directly.
const std::string kOutfits = "Canvas/PanelAnchor/ItemPanel/BASE_PAGE/TabStrip/Content/Window_Outfits/";
const std::string kAccessories = "Canvas/PanelAnchor/ItemPanel/ACCESSORIES_PAGE/";

// The costume service and the module run in one process and talk over a loopback port. SetUp goes
// as far as a loaded profile in the fitting room. From there a test drives the shop with Tap and
// Swipe and reads the outcome from three separate places: the UI, the profile file and the
// service's store. The local balance and the service's balance are not the same number, so each
// check has to name the one it means.
class ShopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("companion-shop-" + std::to_string(::getpid()));
        // The folder name holds only the process id, so tests in one process share it, and a
        // profile left there would change the starting balance.
        fs::remove_all(root);
        fs::create_directories(root);
        dbPath = root / "costume.db";
        store = std::make_unique<costume::CostumeStore>(dbPath.string());
        userId = store->SeedDemoUser("shop-token");
        server =
            std::make_unique<costume::CostumeServer>(*store, costume::CostumeServer::Settings{"shop-key"});
        // Port 0 lets the system pick a free port. The chosen one is returned and has to reach the
        // options before the module is built from them.
        const int port = server->Start("127.0.0.1", 0);

        companion::CompanionOptions o = embedded::Options(root);
        o.settings.costumeServiceBaseUrl = "http://127.0.0.1:" + std::to_string(port);
        c = std::make_unique<companion::Companion>(std::move(o));
        ASSERT_TRUE(RunUntil([&] { return log->Contains(embedded::kLoaded); }));
        // The token and key must equal the ones given to the store and the server above. They are
        // sent before the navigation, so the module has them when it is told to open the shop.
        c->Send("GameManager", "GetUserDataFromReact",
                R"({"message_type":"user_data","user":{"user_token":"shop-token","api_key":"shop-key"}})");
        c->Send("GameManager", "GetDataFromReact", R"({"message_type":"navigation","target":"shop"})");
        // The scene can be active before the companion's clone has appeared in it, so both are
        // awaited.
        ASSERT_TRUE(RunUntil([&] {
            return world().sceneManager().GetActiveScene()->name() == "FittingRoom_Scene" && FittingBexo();
        }));
        GameObject* wardrobe = world().Find("FittingRoomController");
        ASSERT_NE(wardrobe, nullptr);
        // Both pointers belong to objects in the module's world and dangle once TearDown resets
        // it.
        wallet = wardrobe->GetComponent<CurrentUserInformation>();
        panel = wardrobe->GetComponent<PurchasingCostumeController>();
        ASSERT_NE(wallet, nullptr);
        ASSERT_NE(panel, nullptr);
        // The wallet loads the profile a second after the scene starts, the panel takes it half a second
        // later.
        ASSERT_TRUE(RunUntil([&] { return panel->UPD2 != nullptr; }));
    }
    void TearDown() override {
        // The module goes first because it is the service's client. The server goes before the
        // store, which it holds by reference, and the folder goes last, when nobody has the
        // database open. After a SetUp that failed half-way, some of these are still null and
        // resetting them does nothing.
        c.reset();
        server.reset();
        store.reset();
        fs::remove_all(root);
    }

    engine::World& world() { return c->world(); }

    // Tests the condition before each frame, so one that already holds costs no frame, and once
    // more after the last. The default of 20000 frames is about 333 seconds of scripted input
    // time, but only four seconds or so of sleeping.
    bool RunUntil(const std::function<bool()>& done, int frames = 20000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            // The input moves on before the tick, so the frame sees the finger where the script
            // has it at that moment.
            script.Advance(world().Service<engine::Input>(), 1.0f / 60);
            c->Tick();
            // Replies of the loopback service arrive in real time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    void Frames(int n) {
        // The condition never holds, so exactly n frames run; 30 of them are half a second.
        RunUntil([] { return false; }, n);
    }

    // Searches the root objects only. Null means that the scene is not loaded or the clone is not
    // there yet, which is why SetUp can poll it.
    GameObject* FittingBexo() {
        engine::Scene* scene = world().sceneManager().GetSceneByName("FittingRoom_Scene");
        for (GameObject* r : scene ? scene->GetRootGameObjects() : std::vector<GameObject*>{}) {
            if (r->name() == "BEXO_v4(Clone)") return r;
        }
        return nullptr;
    }
    // For Canvas/ConfirmationPanel/Title the root is Canvas and Find receives
    // ConfirmationPanel/Title. The path needs at least one slash, and the fitting room must be
    // loaded, as the scene is not checked for null. Inactive elements are found as well, which
    // lets tests ask whether a panel is closed. An element that does not exist gives null.
    GameObject* Ui(const std::string& path) {
        engine::Transform* found = nullptr;
        const std::string first = path.substr(0, path.find('/'));
        for (GameObject* r :
             world().sceneManager().GetSceneByName("FittingRoom_Scene")->GetRootGameObjects()) {
            if (r->name() == first) found = r->transform()->Find(path.substr(first.size() + 1));
        }
        return found ? found->gameObject() : nullptr;
    }
    // A finger on the middle of a UI element, as the user would tap it.
    void Tap(const std::string& path) {
        // A failed assertion in here leaves only Tap; the calling test carries on with its next
        // line.
        GameObject* target = Ui(path);
        ASSERT_NE(target, nullptr) << path;
        ASSERT_TRUE(target->activeInHierarchy()) << path;
        // Corners 0 and 2 lie diagonally opposite, so their average is the middle: (100, 40) and
        // (300, 80) give (200, 60). The canvas's world coordinates are used directly as screen
        // positions.
        const std::array<engine::Vector3, 4> corners =
            target->GetComponent<engine::RectTransform>()->GetWorldCorners();
        script.Tap({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
        // The tap is spread over frames, so it is played to its end first. The two frames after it
        // let the click take effect, and several tests check the result straight after Tap without
        // waiting.
        ASSERT_TRUE(RunUntil([&] { return script.Idle(); }));
        Frames(2);
    }
    // A finger dragged across the lower part of the accessories strip: -1 to the next tab, +1 back.
    void Swipe(int direction) {
        const float y = 150;
        // With -1 the finger goes from x 840 to 240, with +1 from 240 to 840. The 0.3 seconds are
        // 18 frames.
        script.Drag({540.0f - direction * 300.0f, y}, {540.0f + direction * 300.0f, y}, 0.3f);
        ASSERT_TRUE(RunUntil([&] { return script.Idle(); }));
        Frames(45);  // the snap and the tab's fade-in
    }
    std::string TextOf(const std::string& path) { return Ui(path)->GetComponent<engine::Text>()->text; }
    // Lists the live children of the named point, wherever it sits in the companion's hierarchy.
    // Should the name occur twice, the last one met in the depth-first walk counts.
    std::vector<std::string> Under(const char* point) {
        std::vector<std::string> names;
        engine::Transform* found = nullptr;
        std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
            if (t->gameObject()->name() == point) found = t;
            for (engine::Transform* child : t->children()) walk(child);
        };
        walk(FittingBexo()->transform());
        // A missing point must not look like a cleared one, so it yields a one-entry list that no
        // empty check accepts.
        if (!found) return {"<no point " + std::string(point) + ">"};
        // Accessories waiting for their end-of-frame destroy are on their way out.
        for (engine::Transform* child : found->children()) {
            if (child->gameObject()->IsAlive()) names.push_back(child->gameObject()->name());
        }
        return names;
    }
    // Reads the file anew on each call, so a result shows what has really been saved and not what
    // the wallet holds in memory. A value kept from an earlier call does not change.
    engine::data::Json ProfileFile() {
        std::ifstream in(root / "data" / "UserProfileInfo.json");
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return engine::data::Json::parse(text);
    }
    // The codes of the purchases the service stored, in the order they were stored.
    std::vector<std::array<int, 5>> StoredPurchases() {
        // Uses a read-only connection of its own beside the store's, so it sees only rows that
        // have been committed. If opening or preparing fails, the list is empty, and a test that
        // polls simply asks again.
        std::vector<std::array<int, 5>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(
                db,
                "SELECT product_id, currency_value, currency_type_id, status_id, obtained_type_id "
                "FROM purchases ORDER BY id",
                -1, &q, nullptr);
            while (q && sqlite3_step(q) == SQLITE_ROW) {
                rows.push_back({sqlite3_column_int(q, 0), sqlite3_column_int(q, 1), sqlite3_column_int(q, 2),
                                sqlite3_column_int(q, 3), sqlite3_column_int(q, 4)});
            }
            // The statement has to be finalized before the close, which would otherwise refuse.
            // SQLite accepts null in both calls, and a handle from a failed open needs closing
            // too.
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return rows;
    }
    // The balance on the service's side, unlike the wallet's count and the profile file. A user
    // without a coin row gives -1, which cannot be mistaken for a spent balance of 0.
    std::int64_t ServiceCoins() {
        for (const auto& b : store->Balances(userId)) {
            if (b.currencyTypeId == costume::kCoins) return b.currencyValue;
        }
        return -1;
    }

    // Capturing starts before SetUp builds the module, so the lines of its start-up can be checked
    // as well.
    engine::ScopedLogCapture log;
    engine::ScriptedInput script;
    fs::path root;
    fs::path dbPath;
    std::unique_ptr<costume::CostumeStore> store;
    std::unique_ptr<costume::CostumeServer> server;
    std::int64_t userId = 0;
    std::unique_ptr<companion::Companion> c;
    CurrentUserInformation* wallet = nullptr;
    PurchasingCostumeController* panel = nullptr;
};

TEST_F(ShopEndToEnd, BuyControlFillsThePanelAndConfirmPostsThePurchaseTheServiceStores) {
    // SetUp emptied the folder, so the wallet had to create the profile, with the 1500 coins and 0
    // gems that the panel shows below.
    EXPECT_TRUE(log->Contains("Profile file not found! Creating a new one."));

    Tap(kOutfits + "Item_Tomato/Purchase/BuyButton");
    ASSERT_TRUE(RunUntil([&] { return Ui("Canvas/ConfirmationPanel")->activeSelf(); }));
    EXPECT_EQ(TextOf("Canvas/ConfirmationPanel/Title"), "Tomato");
    engine::Texture2D* picture =
        Ui("Canvas/ConfirmationPanel/Picture")->GetComponent<engine::Image>()->sprite.get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->name(), "Shop_Tomato");
    // The balance texts are refreshed by the same tap.
    EXPECT_EQ(TextOf("Canvas/ConfirmationPanel/CoinText"), "1500");
    EXPECT_EQ(TextOf("Canvas/ConfirmationPanel/GemText"), "0");
    Frames(30);  // faded in

    Tap("Canvas/ConfirmationPanel/ConfirmBtn");
    // The purchase travels over HTTP and is stored on the service's side some frames later, so the
    // database is polled.
    ASSERT_TRUE(RunUntil([&] { return StoredPurchases().size() == 1; })) << "no purchase stored";
    // The order is that of the SELECT: product 2, value 500, then 1 each for currency type, status
    // and obtained type. The service's balance falls by the same 500, from 1500 to 1000.
    EXPECT_EQ(StoredPurchases()[0], (std::array<int, 5>{2, 500, 1, 1, 1}));
    EXPECT_EQ(ServiceCoins(), 1000);
    // Waiting for the panel to close proves that the texts read next were put there by the cat's
    // tap.
    ASSERT_TRUE(RunUntil([&] { return !Ui("Canvas/ConfirmationPanel")->activeSelf(); }));
    // The service path leaves the local balance alone.
    EXPECT_EQ(wallet->CoinCount, 1500);

    // The cat costs 2000: posted (the local balance is at least 500), refused by the service with 409.
    Tap(kOutfits + "Item_Cat/Purchase/BuyButton");
    EXPECT_EQ(TextOf("Canvas/ConfirmationPanel/Title"), "Cat");
    EXPECT_EQ(Ui("Canvas/ConfirmationPanel/Picture")->GetComponent<engine::Image>()->sprite->name(),
              "Shop_Cat");
    // The tap has replaced the tomato's 2 and 500 with the cat's values before anything is
    // confirmed.
    EXPECT_EQ(panel->product_id, 4);
    EXPECT_EQ(panel->currency_value, 2000);
    Frames(30);
    Tap("Canvas/ConfirmationPanel/ConfirmBtn");
    // A refusal changes nothing in the store, so the log is the sign that the answer has come.
    // Only after it do an unchanged purchase count and balance mean anything. The rfind at
    // position 0 tests how the line begins.
    ASSERT_TRUE(RunUntil([&] {
        for (const std::string& line : log->Texts()) {
            if (line.rfind("Error: ", 0) == 0 && line.find("409") != std::string::npos) return true;
        }
        return false;
    })) << "the refusal was not logged";
    EXPECT_EQ(StoredPurchases().size(), 1u);
    EXPECT_EQ(ServiceCoins(), 1000);
    // Covers everything captured since SetUp, including the handling of the message that carried
    // both values.
    for (const std::string& line : log->Texts()) {
        EXPECT_EQ(line.find("shop-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("shop-key"), std::string::npos) << line;
    }
}

TEST_F(ShopEndToEnd, PurchaseWithCoinsSetsTheFlagAndTheBalanceInTheSavedProfile) {
    // The saved key is spelled CointAmount, and the lookups must use that spelling.
    const engine::data::Json fresh = ProfileFile();
    EXPECT_EQ(fresh["CointAmount"], 1500);

    Tap(kOutfits + "Item_Brocoli/Purchase/CoinBuyButton");
    ASSERT_TRUE(Ui("Canvas/LocalConfirm_Brocoli")->activeSelf());
    Tap("Canvas/LocalConfirm_Brocoli/YesBtn");
    EXPECT_FALSE(Ui("Canvas/LocalConfirm_Brocoli")->activeSelf());
    // 1500 less 500 leaves 1000, and only the bought costume's flag is set. The file is already
    // written when Tap returns, so no polling is needed.
    engine::data::Json saved = ProfileFile();
    EXPECT_EQ(saved["CostumeBrocoli_1"], 1);
    EXPECT_EQ(saved["CostumeTomato_1"], 0);
    EXPECT_EQ(saved["CointAmount"], 1000);
    EXPECT_EQ(TextOf("Canvas/ConfirmationPanel/CoinText"), "1000");

    // Owned already: the panel closes and nothing is charged.
    Tap(kOutfits + "Item_Brocoli/Purchase/CoinBuyButton");
    Tap("Canvas/LocalConfirm_Brocoli/YesBtn");
    EXPECT_FALSE(Ui("Canvas/LocalConfirm_Brocoli")->activeSelf());
    // A second charge would have left 500.
    EXPECT_EQ(ProfileFile()["CointAmount"], 1000);

    // Conversion: 1000 coins become 10 gems; with none left the warning shows for a second.
    Tap("Canvas/WalletBar/ConvertBtn");
    ASSERT_TRUE(Ui("Canvas/ConversionBoard/ConversionPanel")->activeSelf());
    Tap("Canvas/ConversionBoard/ConversionPanel/ConvertBtn");
    // At 100 coins a gem, the 1000 coins are used up entirely, so the next press meets an empty
    // balance.
    saved = ProfileFile();
    EXPECT_EQ(saved["CointAmount"], 0);
    EXPECT_EQ(saved["GemAmount"], 10);
    Tap("Canvas/ConversionBoard/ConversionPanel/ConvertBtn");
    EXPECT_TRUE(Ui("Canvas/ConversionBoard/ConversionPanel/WarningSign")->activeSelf());
    // 70 frames are about 1.17 seconds, just past the second for which the warning stays.
    Frames(70);
    EXPECT_FALSE(Ui("Canvas/ConversionBoard/ConversionPanel/WarningSign")->activeSelf());
    EXPECT_EQ(ProfileFile()["GemAmount"], 10);
    Tap("Canvas/ConversionBoard/ConversionPanel/CloseBtn");
    EXPECT_FALSE(Ui("Canvas/ConversionBoard/ConversionPanel")->activeSelf());
}

TEST_F(ShopEndToEnd, AccessoryButtonsPutReplaceAndClearTheAccessoryAtItsPoint) {
    Tap("Canvas/PanelAnchor/ItemPanel/Btn_Accessories");
    // Tap insists on an element that is active in the hierarchy, so the page must be open before
    // its buttons are used.
    ASSERT_TRUE(RunUntil([&] { return Ui(kAccessories + "TabStrip")->activeInHierarchy(); }));
    Frames(30);

    Tap(kAccessories + "TabStrip/Content/Window_Head/Acc_PartyHat");
    // The whole list is compared, so an accessory that stayed beside its replacement would fail
    // the check. The name ends in (Clone) because an instance of the template is attached.
    ASSERT_TRUE(RunUntil([&] {
        return Under("Accessory_Head") == std::vector<std::string>{"PartyHat(Clone)"};
    })) << Under("Accessory_Head").size();
    Tap(kAccessories + "TabStrip/Content/Window_Head/Acc_Crown");
    ASSERT_TRUE(
        RunUntil([&] { return Under("Accessory_Head") == std::vector<std::string>{"Crown(Clone)"}; }));
    Tap(kAccessories + "TabStrip/Content/Window_Head/Acc_HeadNone");
    ASSERT_TRUE(RunUntil([&] { return Under("Accessory_Head").empty(); }));

    // The back page, reached through its tab.
    Tap(kAccessories + "Tab_Back");
    Frames(30);
    Tap(kAccessories + "TabStrip/Content/Window_Back/Acc_Backpack");
    ASSERT_TRUE(
        RunUntil([&] { return Under("Accessory_Back") == std::vector<std::string>{"Backpack(Clone)"}; }));
    Tap(kAccessories + "TabStrip/Content/Window_Back/Acc_Wings");
    ASSERT_TRUE(
        RunUntil([&] { return Under("Accessory_Back") == std::vector<std::string>{"Wings(Clone)"}; }));
    Tap(kAccessories + "TabStrip/Content/Window_Back/Acc_BackNone");
    ASSERT_TRUE(RunUntil([&] { return Under("Accessory_Back").empty(); }));

    // Once a tab has been centred the others are dimmed and not tappable: the user swipes the strip.
    Swipe(-1);
    Tap(kAccessories + "TabStrip/Content/Window_Tail/Acc_TailBow");
    ASSERT_TRUE(
        RunUntil([&] { return Under("Accessory_Tail") == std::vector<std::string>{"TailBow(Clone)"}; }));
    // The tail's tab comes one after the back's and the left hand's one before it, so two swipes
    // lead back from the tail.
    Swipe(+1);
    Swipe(+1);
    Tap(kAccessories + "TabStrip/Content/Window_LeftHand/Acc_Lollipop");
    ASSERT_TRUE(
        RunUntil([&] { return Under("Accessory_LeftHand") == std::vector<std::string>{"Lollipop(Clone)"}; }));
    // Each accessory stays at its own point.
    EXPECT_EQ(Under("Accessory_Tail"), std::vector<std::string>{"TailBow(Clone)"});
    Tap(kAccessories + "TabStrip/Content/Window_LeftHand/Acc_LeftHandNone");
    ASSERT_TRUE(RunUntil([&] { return Under("Accessory_LeftHand").empty(); }));
    // Clearing the left hand must leave the tail's bow in place, and the head, cleared long
    // before, must still be empty.
    EXPECT_EQ(Under("Accessory_Tail"), std::vector<std::string>{"TailBow(Clone)"});
    EXPECT_TRUE(Under("Accessory_Head").empty());
}

}  // namespace
