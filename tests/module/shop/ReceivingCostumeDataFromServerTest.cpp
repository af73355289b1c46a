/*
 * Checks the costume service client from the call down to the bytes on the wire. One fixture runs
 * it against the real reference service with its own store; the others use loopback peers that
 * record requests, answer with faults, redirect, stall or send without end. Calls run as
 * coroutines owned by a component, so a test starts one, steps frames until it has ended, and then
 * looks at the log and the stored result. The equipped list, the loaded flag, the user's
 * credentials and the settings are static, so the fixture sets them before a test and puts them
 * back after it.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "module/bridge/InfoFromReact.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/MisbehavingPeer.h"
#include "support/RawCaptureServer.h"

namespace {

using namespace std::chrono_literals;
using engine::Coroutine;
using engine::KeyCode;
using engine::LogLevel;
using Client = ReceivingCostumeDataFromServer;
using testing_support::LoopbackHttpServer;
using testing_support::RawCaptureServer;

// Every log line of every test here is checked for these two.
const std::string kToken = "tok-5f1c9a2e77";
const std::string kKey = "key-b7d30c44e1";

// Game time per step. Network waits in these tests are measured with the real clock instead.
constexpr double kFrame = 1.0 / 60.0;

// The component that owns the requests, as the wardrobe's or a button's component would.
class ShopRequestOwner : public engine::Component {
    ENGINE_COMPONENT(ShopRequestOwner, engine::Component)
};
ENGINE_REGISTER_COMPONENT(ShopRequestOwner)

class ShopFrameCounter : public engine::Component {
    ENGINE_COMPONENT(ShopFrameCounter, engine::Component)
public:
    // Compared with the number of steps taken, it shows whether a pending request held up the
    // frame loop.
    int updates = 0;
    void Update() override { ++updates; }
};
ENGINE_REGISTER_COMPONENT(ShopFrameCounter)

// Opens once; a handler waiting on it returns when the test releases it or its time is up.
class Gate {
public:
    // The flag is set under the lock and is not cleared again, so a handler that arrives after the
    // release passes straight through.
    void Release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate covers both a wake-up without a release and a release that came before the
        // wait. The limit keeps a server thread from hanging when a test ends early.
        changed_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A recognisable record put in place before a call. If it compares equal afterwards, the call left
// the stored result alone; if it is gone, the call replaced or cleared it.
GettingInfoFromReact_Costume SentinelList() {
    CostumeData entry;
    entry.equipment_id = 5;
    return {true, "sentinel", std::vector<CostumeData>{entry}};
}

// The same marker for the purchased list, with a different id.
PurchasedData SentinelPurchases() {
    purchasedData entry;
    entry.equipment_id = 3;
    return {true, "sentinel", std::vector<purchasedData>{entry}};
}

// The peer then stops at once instead of waiting for the client's idle keep-alive connections.
void OneRequestPerConnection(httplib::Server& s) {
    s.set_keep_alive_max_count(1);
}

// Replaces the first occurrence and returns the text unchanged when there is none. It works on its
// own copy, so the table entries passed in keep their placeholders.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class CostumeServiceClient : public ::testing::Test {
protected:
    // The current settings are kept for `TearDown`. The static result and flag are reset because
    // they belong to the class and would carry over from the previous test. Requests are owned by
    // a separate object, so a test can destroy the owner while the client lives on.
    void SetUp() override {
        savedSettings = engine::Settings::Current();
        InfoFromReact::user::current_userToken = kToken;
        InfoFromReact::user::current_APIKey = kKey;
        Client::tata.reset();
        CharacterCostumeData::isLoaded = false;
        client = world.CreateGameObject("GameManager")->AddComponent<Client>();
        ownerObject = world.CreateGameObject("FittingRoomController");
        owner = ownerObject->AddComponent<ShopRequestOwner>();
    }

    void TearDown() override {
        // Runs after each test, whatever it was about: neither credential may appear in the
        // captured log, not even inside a longer line.
        for (const std::string& text : log->Texts()) {
            EXPECT_EQ(text.find(kToken), std::string::npos) << text;
            EXPECT_EQ(text.find(kKey), std::string::npos) << text;
        }
        engine::Settings::SetCurrent(savedSettings);
        InfoFromReact::user::current_userToken.clear();
        InfoFromReact::user::current_APIKey.clear();
        Client::secretKey.clear();
        Client::authorizationToken.clear();
        Client::tata.reset();
        CharacterCostumeData::isLoaded = false;
    }

    // Changes the base address and keeps the other settings. It has to run before a call is made,
    // since a call puts its endpoint together when it is built.
    static void PointAt(const std::string& baseUrl) {
        engine::Settings settings = engine::Settings::Current();
        settings.costumeServiceBaseUrl = baseUrl;
        engine::Settings::SetCurrent(settings);
    }

    // Steps frames until done() holds; false when it did not within the limit (keeps every test bounded).
    bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        // A real clock is needed here: the transfer takes real time, however many frames are
        // stepped.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step(kFrame);
            // Gives the network threads time to work instead of stepping thousands of frames while
            // waiting.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // True means that the coroutine has ended, not that the request succeeded; the tests check the
    // outcome separately.
    bool Finish(const Coroutine& task) {
        return StepUntil([&] { return !task.Running(); });
    }
    // For calls whose coroutine the test does not hold, such as those started by a key: waits
    // until the HTTP client has no transfer left.
    bool Settle() {
        return StepUntil([&] { return world.Service<engine::HttpClient>().ActiveCount() == 0; });
    }

    // The key is down for one frame and up for the next, so a later tap counts as a new press.
    void Tap(KeyCode key) {
        world.Service<engine::Input>().PressKey(key);
        world.Step(kFrame);
        world.Service<engine::Input>().ReleaseKey(key);
        world.Step(kFrame);
    }

    // Everything above plain information, in the order logged. Tests check it for emptiness or for
    // the exact lines.
    std::vector<engine::LogLine> Problems() const {
        std::vector<engine::LogLine> out;
        for (const auto& line : log.sink().Lines()) {
            if (line.level != LogLevel::Info) out.push_back(line);
        }
        return out;
    }

    // Counts matches at the start of a line. That keeps "Error: " from also counting the lines
    // that begin with "GET Error: ".
    size_t CountStartingWith(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& text : log.sink().Texts()) n += text.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // The calls by their effect, to run a table of them.
    Coroutine GetEquipped() { return Client::GettingEquippedDataFromURL(*owner, client); }
    // Like the equipped call, this takes the owner and the receiving client as arguments. The two
    // calls below are tasks of the client itself and are started on the same owner, so for all
    // four the coroutine belongs to the owner.
    Coroutine GetPurchased() { return Client::GettingPurchasedDataFromURL(*owner, client); }
    Coroutine GetCatalogue() { return owner->StartCoroutine(client->GetDataFromUrl()); }
    Coroutine GetBalance() { return owner->StartCoroutine(client->GetBalancesFromURL()); }
    Coroutine PostWallet(int value = -10, int type = 1) {
        return Client::UpdatingCurrencyToUrl(*owner, value, type);
    }
    // Five different values, so two fields exchanged on the way to the body would show.
    Coroutine PostPurchase(int product = 1, int price = 2, int type = 3, int status = 4, int obtained = 5) {
        return Client::PurchasingEquipmentToURL(*owner, product, price, type, status, obtained);
    }
    Coroutine PostEquipped(int character = 1, int equipment = 8, int type = 1, int part = 1) {
        return Client::UpdatingEquipmentToURL(*owner, character, equipment, type, part);
    }

    mutable engine::ScopedLogCapture log;
    engine::World world;
    engine::Settings savedSettings;
    Client* client = nullptr;
    engine::GameObject* ownerObject = nullptr;
    ShopRequestOwner* owner = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Against the reference costume service.

// Built before the world and gone after it, so that the world's idle connections are closed by the time
// the service stops (it would wait for them otherwise).
struct ReferenceService {
    costume::CostumeStore store{":memory:"};
    // The mutex and the list are declared before the server. Members go in reverse order, so the
    // server, whose callback uses both, is destroyed first.
    std::mutex serverLogMutex;
    std::vector<std::string> serverLog;
    // The service expects the same key that the client fixture sends. Its log lines are collected
    // through the callback, under the mutex because requests are handled on other threads.
    costume::CostumeServer server{
        store, costume::CostumeServer::Settings{kKey, 64 * 1024, [this](const std::string& l) {
                                                    std::lock_guard lock(serverLogMutex);
                                                    serverLog.push_back(l);
                                                }}};
};

class CostumeServiceClientOnReference : public ReferenceService, public CostumeServiceClient {
protected:
    // The base set-up comes first, since it saves the settings that `PointAt` then changes. Port 0
    // lets the system choose a free port, and `Start` returns the chosen one for the address.
    void SetUp() override {
        CostumeServiceClient::SetUp();
        user = store.SeedDemoUser(kToken);
        PointAt("http://127.0.0.1:" + std::to_string(server.Start("127.0.0.1", 0)));
    }

    // Reads the store directly, past the client. The -1 for a missing coin balance cannot be
    // mistaken for an empty wallet.
    std::int64_t Coins() const {
        for (const auto& balance : store.Balances(user)) {
            if (balance.currencyTypeId == costume::kCoins) return balance.currencyValue;
        }
        return -1;
    }
    // The service logs a request once it has answered it, which may be after the client has the answer.
    bool ServerLogged(const std::string& line) {
        // Each check takes the lock anew and drops it before the next frame, so the service can
        // add its line in between.
        return StepUntil([&] {
            std::lock_guard lock(serverLogMutex);
            for (const auto& l : serverLog) {
                if (l == line) return true;
            }
            return false;
        });
    }

    std::int64_t user = 0;
};

TEST_F(CostumeServiceClientOnReference, EquippedItemGetSetsTataAndIsLoaded) {
    ASSERT_TRUE(Finish(GetEquipped()));

    ASSERT_TRUE(Client::tata.has_value());
    EXPECT_TRUE(Client::tata->success);
    ASSERT_TRUE(Client::tata->data.has_value());
    ASSERT_EQ(Client::tata->data->size(), 1u);
    // The demo user comes with item 1 equipped; the store was not touched by the test before this
    // call.
    EXPECT_EQ(Client::tata->data->front().equipment_id, 1);
    EXPECT_EQ(Client::tata->data->front().user_id, user);
    EXPECT_TRUE(CharacterCostumeData::isLoaded);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CostumeServiceClientOnReference, PostedEquippedItemComesBackFromTheNextGet) {
    ASSERT_TRUE(Finish(PostEquipped(1, 8, 1, 1)));
    // The size is still one: the posted item takes the place of the demo user's first one instead
    // of being added beside it.
    ASSERT_EQ(store.EquippedItems(user).size(), 1u);
    EXPECT_EQ(store.EquippedItems(user).front().equipmentId, 8);

    ASSERT_TRUE(Finish(GetEquipped()));
    ASSERT_TRUE(Client::tata && Client::tata->data && Client::tata->data->size() == 1u);
    EXPECT_EQ(Client::tata->data->front().equipment_id, 8);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CostumeServiceClientOnReference, PurchaseAndWalletPostsChangeWhatTheServiceStores) {
    ASSERT_TRUE(Finish(PostWallet(-10, costume::kCoins)));
    // The demo user starts with 1500 coins, and the posted value is a change, not a new balance:
    // 1500 - 10 = 1490.
    EXPECT_EQ(Coins(), 1490);
    EXPECT_TRUE(log->Contains("Response Content-Type: application/json"));

    ASSERT_TRUE(Finish(PostPurchase(8, 500, costume::kCoins, 1, 2)));
    // The purchase takes its price from the same balance: 1490 - 500 = 990.
    EXPECT_EQ(Coins(), 990);
    const auto purchases = store.PurchasedEquipments(user);
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases.front().equipmentId, 8);
    EXPECT_EQ(purchases.front().obtainedTypeId, 2);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CostumeServiceClientOnReference, PurchasedListFillsMamaOfTheGivenClientOnly) {
    ASSERT_TRUE(Finish(PostPurchase(4, 500, costume::kCoins, 1, 2)));
    ASSERT_TRUE(Finish(GetPurchased()));

    // The purchased list is stored in the client instance passed to the call, while the equipped
    // list is static. Filling the first must leave the second empty and the loaded flag off.
    ASSERT_TRUE(client->mama && client->mama->data);
    ASSERT_EQ(client->mama->data->size(), 1u);
    EXPECT_EQ(client->mama->data->front().equipment_id, 4);
    EXPECT_EQ(client->mama->data->front().obtained_type_id, 2);
    EXPECT_FALSE(Client::tata.has_value());
    EXPECT_FALSE(CharacterCostumeData::isLoaded);
}

TEST_F(CostumeServiceClientOnReference, WithoutAnApiKeyTheServiceRefusesAndNothingChanges) {
    // The service still expects its key, so both kinds of call are refused. Their log lines differ
    // in the prefix: "GET Error: " for the read and "Error: " for the post.
    InfoFromReact::user::current_APIKey.clear();

    ASSERT_TRUE(Finish(GetEquipped()));
    ASSERT_TRUE(Finish(PostWallet(-10, costume::kCoins)));

    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].text, "GET Error: HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(problems[1].text, "Error: HTTP/1.1 401 Unauthorized");
    EXPECT_FALSE(Client::tata.has_value());
    EXPECT_FALSE(CharacterCostumeData::isLoaded);
    // The refused wallet post must not have touched the store.
    EXPECT_EQ(Coins(), 1500);
}

TEST_F(CostumeServiceClientOnReference, TestKeysStartTheirCallsOnTheClient) {
    struct KeyCase {
        KeyCode key;
        std::string served;
    };
    const KeyCase cases[] = {
        {KeyCode::G, "GET /api/bexo-ingame/equipments 200"},
        {KeyCode::H, "POST /api/bexo-ingame/update-wallet-balance 200"},
        {KeyCode::J, "POST /api/bexo-ingame/equipment-purchase 200"},
        {KeyCode::U, "POST /api/bexo-ingame/equipped-item 200"},
        {KeyCode::T, "GET /api/bexo-ingame/purchased-equipments 200"},
        {KeyCode::R, "GET /api/bexo-ingame/balance 200"},
    };
    // Item 8 is equipped first, so that the change to item 1 made by U can be seen at the end.
    store.SetEquippedItem(user, {1, 8, 1, 1});
    // The order counts: J buys product 1 before T asks for the purchased list. After each tap the
    // loop waits for the service's log line and then for the client to be idle, so one call is
    // finished before the next key is pressed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served);
        Tap(c.key);
        EXPECT_TRUE(ServerLogged(c.served));
        ASSERT_TRUE(Settle());
    }

    // 1500 - 10 - 1 leaves 1489 coins.
    EXPECT_EQ(Coins(), 1500 - 10 - 1);                            // H: -10, J: product 1 for 1 coin
    EXPECT_EQ(store.EquippedItems(user).front().equipmentId, 1);  // U
    ASSERT_TRUE(client->mama && client->mama->data && client->mama->data->size() == 1u);  // T
    EXPECT_EQ(client->mama->data->front().equipment_id, 1);
    EXPECT_TRUE(Problems().empty());
}

// ---------------------------------------------------------------------------------------------------------
// The wire.

TEST_F(CostumeServiceClient, EachCallSendsItsMethodPathHeadersAndBodyInOrder) {
    RawCaptureServer peer(R"({"success":true,"message":"","data":[]})");
    PointAt(peer.BaseUrl());
    // The lists are compared whole, so the order of the headers matters as well as their text, and
    // the posts carry two more than the reads.
    const std::vector<std::string> getHeaders = {"Authorization: Bearer " + kToken, "SecretKey: " + kKey};
    const std::vector<std::string> postHeaders = {"Content-Type: application/json",
                                                  "Accept: application/json",
                                                  "Authorization: Bearer " + kToken, "SecretKey: " + kKey};
    // Holds a function instead of a running coroutine, so that a request goes out when its turn
    // comes and not while the table is being built.
    struct WireCase {
        std::function<Coroutine()> start;
        std::string requestLine;
        std::string body;
    };
    const WireCase cases[] = {
        {[&] { return GetEquipped(); }, "GET /api/bexo-ingame/equipped-item HTTP/1.1", ""},
        {[&] { return GetPurchased(); }, "GET /api/bexo-ingame/purchased-equipments HTTP/1.1", ""},
        {[&] { return GetCatalogue(); }, "GET /api/bexo-ingame/equipments HTTP/1.1", ""},
        {[&] { return GetBalance(); }, "GET /api/bexo-ingame/balance HTTP/1.1", ""},
        {[&] { return PostWallet(-10, 1); }, "POST /api/bexo-ingame/update-wallet-balance HTTP/1.1",
         R"({"currency_value":-10,"currency_type_id":1})"},
        {[&] { return PostPurchase(1, 2, 3, 4, 5); }, "POST /api/bexo-ingame/equipment-purchase HTTP/1.1",
         R"({"product_id":1,"currency_value":2,"currency_type_id":3,"status_id":4,"obtained_type_id":5})"},
        {[&] { return PostEquipped(1, 8, 1, 1); }, "POST /api/bexo-ingame/equipped-item HTTP/1.1",
         R"({"character_id":1,"equipment_id":8,"equipment_type_id":1,"equipment_part_id":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestLine);
        const size_t before = peer.Count();
        ASSERT_TRUE(Finish(c.start()));
        // Exactly one more request than before: a call that sent a second one, for instance as a
        // retry, would fail here.
        ASSERT_EQ(peer.Count(), before + 1);
        const testing_support::RawRequest request = peer.Requests().back();
        EXPECT_EQ(request.requestLine, c.requestLine);
        // In this table an empty body marks a read, which selects the shorter header list.
        EXPECT_EQ(request.headerLines, c.body.empty() ? getHeaders : postHeaders);
        EXPECT_EQ(request.body, c.body);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CostumeServiceClient, BeforeTheHostSentUserDataBothCredentialHeadersGoOutEmpty) {
    RawCaptureServer peer(R"({"success":true,"message":"","data":[]})");
    PointAt(peer.BaseUrl());
    // This is the state before any user data has arrived. The headers are still sent, with empty
    // values.
    InfoFromReact::user::current_userToken.clear();
    InfoFromReact::user::current_APIKey.clear();

    ASSERT_TRUE(Finish(GetEquipped()));
    ASSERT_TRUE(Finish(PostEquipped()));

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two differ in their ends: the bearer line keeps the space after its prefix, while the
    // key line ends at the colon.
    EXPECT_EQ(requests[0].headerLines, (std::vector<std::string>{"Authorization: Bearer ", "SecretKey:"}));
    EXPECT_EQ(requests[1].headerLines,
              (std::vector<std::string>{"Content-Type: application/json", "Accept: application/json",
                                        "Authorization: Bearer ", "SecretKey:"}));
}

TEST_F(CostumeServiceClient, ARequestKeepsTheUserValuesItWasBuiltWith) {
    RawCaptureServer peer(R"({"success":true,"message":"","data":[]})");
    PointAt(peer.BaseUrl());

    // Started before the values change. The headers must have been put together by now, because no
    // frame is stepped until the new values are in place.
    const Coroutine first = GetEquipped();
    InfoFromReact::user::current_userToken = "tok-arrived-later";
    InfoFromReact::user::current_APIKey = "key-arrived-later";
    ASSERT_TRUE(Finish(first));
    // A new call picks up the new values, so nothing is kept from the first one.
    ASSERT_TRUE(Finish(GetEquipped()));

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headerLines,
              (std::vector<std::string>{"Authorization: Bearer " + kToken, "SecretKey: " + kKey}));
    EXPECT_EQ(requests[1].headerLines, (std::vector<std::string>{"Authorization: Bearer tok-arrived-later",
                                                                 "SecretKey: key-arrived-later"}));
}

TEST_F(CostumeServiceClient, DefaultSettingsAimAtTheLocalReferenceService) {
    // Drops any address set for the test, so the endpoint below comes from the defaults alone.
    engine::Settings::SetCurrent(engine::Settings{});
    // Building the task names its endpoint; it is never started, so nothing goes out.
    const engine::Task task = Client::GetEquippedDataFromURL(client);
    EXPECT_EQ(Client::EquippedItemURL, "http://127.0.0.1:8787/api/bexo-ingame/equipped-item");
}

// ---------------------------------------------------------------------------------------------------------
// Faults from a loopback peer.

TEST_F(CostumeServiceClient, GetFailuresLogTheirLineAndKeepOrReplaceTheResult) {
    // What the result has to be after the call: the sentinel still there, cleared to no value, or
    // replaced by the parsed reply.
    enum class Stored { Unchanged, Null, Record };
    struct FaultCase {
        const char* name;
        int status;
        std::string body;
        LogLevel level;
        std::string line;     // "" for no warning or error; {op} is the operation
        std::string lineEnd;  // when set, `line` is only the start
        Stored stored;
        // Looked at for `Stored::Record` alone: the success flag the stored reply must carry.
        bool success = false;
        // Whether the equipped call must set the loaded flag. In the table that is so for the last
        // case, a successful reply with an empty list.
        bool loads = false;
    };
    // The ending of a parse error line. The placeholder becomes the name of the operation that was
    // run, so one table serves both calls.
    const std::string trace = "\nStack Trace: at ReceivingCostumeDataFromServer.{op}";
    // The cases go from refused status codes through unreadable bodies to replies that parse but
    // report a problem. A reply that parses is stored even when it says failure or has no list; a
    // bad status or broken JSON leaves the old result. The failure message repeats the user's
    // token, which has to come out as three asterisks.
    const std::vector<FaultCase> cases = {
        {"status 500", 500, R"({"success":false,"message":"boom"})", LogLevel::Error,
         "GET Error: HTTP/1.1 500 Internal Server Error", "", Stored::Unchanged},
        {"status 401", 401, R"({"success":false,"message":"Unauthorized"})", LogLevel::Error,
         "GET Error: HTTP/1.1 401 Unauthorized", "", Stored::Unchanged},
        {"empty 200", 200, "", LogLevel::Error, "No JSON data received from the server.", "",
         Stored::Unchanged},
        {"not JSON", 200, R"({"success":tru)", LogLevel::Error, "JSON Parsing Error: ", trace,
         Stored::Unchanged},
        {"not an object", 200, "[1,2]", LogLevel::Error,
         "JSON Parsing Error: JSON text is not an object" + trace, "", Stored::Unchanged},
        {"null", 200, "null", LogLevel::Error, "Deserialization failed: response is null.", "", Stored::Null},
        {"success false", 200, R"({"success":false,"message":"token )" + kToken + R"( expired","data":[]})",
         LogLevel::Warning, "Server reported failure: token *** expired", "", Stored::Record, false},
        {"no data list", 200, R"({"success":true,"message":"ok"})", LogLevel::Warning,
         "userData is null in the response.", "", Stored::Record, true},
        {"null data list", 200, R"({"success":true,"message":"ok","data":null})", LogLevel::Warning,
         "userData is null in the response.", "", Stored::Record, true},
        {"empty data list", 200, R"({"success":true,"message":"","data":[]})", LogLevel::Info, "", "",
         Stored::Record, true, true},
    };

    // The handler runs on a server thread while the test thread moves on to the next case, so both
    // take this lock to use `current`.
    std::mutex mutex;
    const FaultCase* current = nullptr;
    LoopbackHttpServer peer([&](httplib::Server& s) {
        OneRequestPerConnection(s);
        const auto answer = [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.status = current->status;
            res.set_content(current->body, "application/json");
        };
        // Both paths share one handler, so the two operations meet exactly the same reply.
        s.Get(std::string(Client::kEquippedItemPath), answer);
        s.Get(std::string(Client::kPurchasedEquipmentsPath), answer);
    });
    PointAt(peer.BaseUrl());

    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            current = &c;
        }
        for (const bool equipped : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (equipped ? " / equipped item" : " / purchased equipments"));
            log->Clear();
            // Both results start as sentinels in each round, so a call that wrote to the wrong one
            // is caught too.
            Client::tata = SentinelList();
            client->mama = SentinelPurchases();
            CharacterCostumeData::isLoaded = false;

            ASSERT_TRUE(Finish(equipped ? GetEquipped() : GetPurchased()));

            const std::string op = equipped ? "GetEquippedDataFromURL" : "GetPurchasedDataFromURL";
            const auto problems = Problems();
            if (c.line.empty()) {
                EXPECT_TRUE(problems.empty());
            } else {
                // One line per fault: a failure that was logged and then reported again further on
                // would fail here.
                ASSERT_EQ(problems.size(), 1u);
                EXPECT_EQ(problems[0].level, c.level);
                const std::string start = Replace(c.line, "{op}", op);
                if (c.lineEnd.empty()) {
                    EXPECT_EQ(problems[0].text, start);
                } else {
                    const std::string end = Replace(c.lineEnd, "{op}", op);
                    EXPECT_EQ(problems[0].text.rfind(start, 0), 0u) << problems[0].text;
                    // The text must be longer than both parts together. That proves they do not
                    // overlap and that the parser's own message, which the test leaves open,
                    // stands between them.
                    EXPECT_TRUE(problems[0].text.size() > start.size() + end.size() &&
                                problems[0].text.ends_with(end))
                        << problems[0].text;
                }
            }

            if (equipped) {
                EXPECT_EQ(CharacterCostumeData::isLoaded, c.loads);
                // The equipped call has no business with the purchased list, so its sentinel must
                // survive.
                EXPECT_EQ(client->mama, SentinelPurchases());
                switch (c.stored) {
                    case Stored::Unchanged:
                        EXPECT_EQ(Client::tata, SentinelList());
                        break;
                    case Stored::Null:
                        EXPECT_FALSE(Client::tata.has_value());
                        break;
                    case Stored::Record:
                        ASSERT_TRUE(Client::tata.has_value());
                        // Without this, a sentinel left in place could pass the next check, since
                        // its success flag is true as well.
                        EXPECT_NE(Client::tata, SentinelList());
                        EXPECT_EQ(Client::tata->success, c.success);
                        break;
                }
            } else {
                // The purchased call leaves the loaded flag off even in the case where the
                // equipped call sets it.
                EXPECT_FALSE(CharacterCostumeData::isLoaded);
                EXPECT_EQ(Client::tata, SentinelList());
                switch (c.stored) {
                    case Stored::Unchanged:
                        EXPECT_EQ(client->mama, SentinelPurchases());
                        break;
                    case Stored::Null:
                        EXPECT_FALSE(client->mama.has_value());
                        break;
                    case Stored::Record:
                        ASSERT_TRUE(client->mama.has_value());
                        EXPECT_NE(client->mama, SentinelPurchases());
                        EXPECT_EQ(client->mama->success, c.success);
                        break;
                }
            }
        }
    }
}

TEST_F(CostumeServiceClient, CatalogueAndBalanceGetsOnlyCheckTheirResponses) {
    struct CheckCase {
        const char* name;
        bool catalogue;
        int status;
        std::string body;
        std::vector<std::string> problems;  // "*" at the end: only the start is fixed
    };
    // An unreadable catalogue is reported, an unreadable balance is not: for the balance, a 200
    // reply passes whatever its body holds. A bad status is logged for both.
    const std::vector<CheckCase> cases = {
        {"catalogue ok", true, 200, R"({"success":true,"message":"","data":[]})", {}},
        {"catalogue not JSON", true, 200, "{bad", {"JSON Parsing Error: *"}},
        {"catalogue success false",
         true,
         200,
         R"({"success":false,"message":"closed"})",
         {"Server reported failure: closed"}},
        {"catalogue 404", true, 404, R"({"success":false})", {"GET Error: HTTP/1.1 404 Not Found"}},
        {"balance not JSON", false, 200, "{bad", {}},
        {"balance 500", false, 500, "", {"GET Error: HTTP/1.1 500 Internal Server Error"}},
    };
    std::mutex mutex;
    const CheckCase* current = nullptr;
    LoopbackHttpServer peer([&](httplib::Server& s) {
        OneRequestPerConnection(s);
        const auto answer = [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.status = current->status;
            res.set_content(current->body, "application/json");
        };
        s.Get(std::string(Client::kEquipmentsPath), answer);
        s.Get(std::string(Client::kBalancePath), answer);
    });
    PointAt(peer.BaseUrl());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            current = &c;
        }
        log->Clear();
        ASSERT_TRUE(Finish(c.catalogue ? GetCatalogue() : GetBalance()));
        const auto problems = Problems();
        // The sizes must agree before the loop, as it indexes both lists together.
        ASSERT_EQ(problems.size(), c.problems.size());
        for (size_t i = 0; i < problems.size(); ++i) {
            const std::string& expected = c.problems[i];
            if (expected.ends_with("*")) {
                // Cuts off the trailing asterisk and compares the rest with the start of the line;
                // "JSON Parsing Error: *" thus accepts any parser message.
                EXPECT_EQ(problems[i].text.rfind(expected.substr(0, expected.size() - 1), 0), 0u)
                    << problems[i].text;
                // Unlike the equipped and purchased calls, the catalogue's parse error carries no
                // trace.
                EXPECT_EQ(problems[i].text.find("Stack Trace"), std::string::npos) << problems[i].text;
            } else {
                EXPECT_EQ(problems[i].text, expected);
            }
        }
        // Neither call writes the equipped list, not even after the good catalogue reply.
        EXPECT_FALSE(Client::tata.has_value());
    }
}

TEST_F(CostumeServiceClient, PostFailuresLogTheErrorAndTheWalletPostAlsoTheResponse) {
    LoopbackHttpServer peer([](httplib::Server& s) {
        OneRequestPerConnection(s);
        s.Post(std::string(Client::kUpdateWalletBalancePath), [](const httplib::Request&,
                                                                 httplib::Response& res) {
            res.status = 500;
            // The reply repeats the key, because the wallet post logs the body it receives and the
            // key must be masked there.
            res.set_content(R"({"success":false,"message":"bad key )" + kKey + R"("})", "application/json");
        });
        s.Post(std::string(Client::kEquippedItemPath), [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content(R"({"success":false,"message":"Unauthorized"})", "application/json");
        });
        s.Post(std::string(Client::kEquipmentPurchasePath),
               [](const httplib::Request&, httplib::Response& res) {
                   // Not JSON and not announced as such. The purchase post must finish without a
                   // complaint, as it does not look at the body of a good reply.
                   res.set_content("not read", "text/plain");
               });
    });
    PointAt(peer.BaseUrl());

    ASSERT_TRUE(Finish(PostWallet()));
    const auto lines = log->Lines();
    // The wallet post writes three lines, in this order: the content type, the error and the body.
    // The equipped post below writes its error alone.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Response Content-Type: application/json");
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_EQ(lines[1].text, "Error: HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(lines[2].text, R"(Response: {"success":false,"message":"bad key ***"})");

    log->Clear();
    ASSERT_TRUE(Finish(PostEquipped()));
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_EQ(log->Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log->Lines()[0].text, "Error: HTTP/1.1 401 Unauthorized");

    log->Clear();
    ASSERT_TRUE(Finish(PostPurchase()));
    // Empty means no information lines either, so a successful purchase is silent.
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(CostumeServiceClient, UnreachableServiceLogsEveryCallsErrorAndKeepsTheResults) {
    // No one listens on this port, so the connection itself fails and there is no status line or
    // body to work with.
    PointAt("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()));
    Client::tata = SentinelList();

    // All seven calls are started while the array is built, so they are under way together before
    // the first one is waited for.
    const Coroutine calls[] = {GetEquipped(), GetPurchased(), GetCatalogue(), GetBalance(),
                               PostWallet(),  PostPurchase(), PostEquipped()};
    for (const auto& call : calls) ASSERT_TRUE(Finish(call));

    // Four reads and three posts, one error line each, make the seven errors counted below.
    EXPECT_EQ(CountStartingWith("GET Error: "), 4u);
    EXPECT_EQ(CountStartingWith("Error: "), 3u);
    // The wallet post writes its content type and response lines even though no response came.
    EXPECT_EQ(log->Count("Response Content-Type: "), 1u);
    EXPECT_EQ(log->Count("Response: "), 1u);
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 7u);
    EXPECT_EQ(Client::tata, SentinelList());
    EXPECT_FALSE(client->mama.has_value());
    EXPECT_FALSE(CharacterCostumeData::isLoaded);
}

TEST_F(CostumeServiceClient, RedirectToAnotherOriginIsRefusedSoTheCredentialsStayHome) {
    RawCaptureServer elsewhere(R"({"success":true,"message":"","data":[]})");  // another port: another origin
    LoopbackHttpServer service([&](httplib::Server& s) {
        OneRequestPerConnection(s);
        s.Get(std::string(Client::kEquippedItemPath),
              [&](const httplib::Request& req, httplib::Response& res) {
                  // A 302 for the read and a 307 for the post below; 307 asks the client to repeat
                  // the same method and body at the new place.
                  res.set_redirect(elsewhere.BaseUrl() + req.path, 302);
              });
        s.Post(std::string(Client::kUpdateWalletBalancePath),
               [&](const httplib::Request& req, httplib::Response& res) {
                   res.set_redirect(elsewhere.BaseUrl() + req.path, 307);
               });
    });
    PointAt(service.BaseUrl());
    Client::tata = SentinelList();

    ASSERT_TRUE(Finish(GetEquipped()));
    ASSERT_TRUE(Finish(PostWallet()));

    // The lines are checked by their start, up to the base address of the other origin.
    const std::string refused = "Redirect to another origin refused: " + elsewhere.BaseUrl();
    EXPECT_EQ(CountStartingWith("GET Error: " + refused), 1u);
    EXPECT_EQ(CountStartingWith("Error: " + refused), 1u);
    // The other server saw no request at all, so not even one without the credentials was sent.
    EXPECT_EQ(elsewhere.Count(), 0u);
    EXPECT_EQ(Client::tata, SentinelList());
}

TEST_F(CostumeServiceClient, UnfinishedResponseLeavesFramesRunningAndEndsWithItsOwner) {
    // Gate and counter are declared before the server, so they still exist while it shuts down and
    // its handler may be using them.
    Gate gate;
    std::atomic<int> arrived{0};
    LoopbackHttpServer peer([&](httplib::Server& s) {
        OneRequestPerConnection(s);
        s.Get(std::string(Client::kEquippedItemPath), [&](const httplib::Request&, httplib::Response& res) {
            ++arrived;
            gate.WaitFor(10s);
            res.set_content(R"({"success":true,"message":"","data":[]})", "application/json");
        });
    });
    PointAt(peer.BaseUrl());
    auto* counter = world.CreateGameObject("Ticker")->AddComponent<ShopFrameCounter>();

    const Coroutine request = GetEquipped();
    // Waits until the request has reached the handler; from here on the transfer is surely in
    // progress.
    ASSERT_TRUE(StepUntil([&] { return arrived == 1; }));
    const int before = counter->updates;
    for (int i = 0; i < 120; ++i) world.Step(kFrame);
    // All 120 steps ran their updates while the reply was held back, so the request does not block
    // the frame loop.
    EXPECT_EQ(counter->updates, before + 120);
    EXPECT_TRUE(request.Running());
    EXPECT_EQ(world.Service<engine::HttpClient>().ActiveCount(), 1u);

    world.Destroy(ownerObject);
    // The steps give the destruction time to take effect. Afterwards the coroutine has ended and
    // the transfer itself is gone from the client, not just ignored.
    world.StepFrames(2);
    EXPECT_FALSE(request.Running());
    EXPECT_EQ(world.Service<engine::HttpClient>().ActiveCount(), 0u);
    // Lets the waiting handler return now, so that stopping the server does not have to sit out
    // the ten seconds.
    gate.Release();

    // Ending a request through its owner is not an error: nothing is logged and nothing is stored.
    EXPECT_TRUE(log->Lines().empty());
    EXPECT_FALSE(Client::tata.has_value());
    EXPECT_FALSE(CharacterCostumeData::isLoaded);
}

TEST_F(CostumeServiceClient, ReplyOverTheCapIsCutOffWhileItStreamsAndFramesGoOn) {
    // A reply can go over the limit in two ways, by announcing a large size at the start or by
    // sending chunks without an end; both have to stop at the same limit.
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "1 GiB announced" : "chunked without end");
        log->Clear();
        testing_support::MisbehavingPeer peer(testing_support::MisbehavingPeer::Mode::Endless, announced);
        PointAt(peer.BaseUrl());
        const engine::Settings settings = engine::Settings::Current();
        engine::World fresh;  // a client of its own: no connection left from the previous case
        // The settings are read before the new world is made and set again after it, so the peer's
        // address is in force for the call whatever making a world does to them.
        engine::Settings::SetCurrent(settings);
        auto* caller = fresh.CreateGameObject("Caller")->AddComponent<ShopRequestOwner>();
        auto* counter = fresh.CreateGameObject("Ticker")->AddComponent<ShopFrameCounter>();
        // The owner is in the new world and the receiving client in the fixture's, so the transfer
        // runs while the new world is stepped.
        const Coroutine request = Client::GettingEquippedDataFromURL(*caller, client);
        int frames = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (request.Running() && std::chrono::steady_clock::now() < deadline) {
            fresh.Step(kFrame);
            ++frames;
        }
        ASSERT_FALSE(request.Running());
        // One update per step, also while data keeps streaming in.
        EXPECT_EQ(counter->updates, frames);
        // 1048576 bytes are 1 MiB. The cap is reported as a failed read, so the list below stays
        // empty.
        EXPECT_TRUE(log->Contains("GET Error: Response exceeds the limit of 1048576 bytes"));
        // Stopped reading near the cap: what the peer got into its socket buffers is all that left it.
        EXPECT_LT(peer.BodyBytesSent(), 16u * 1024 * 1024);
        EXPECT_FALSE(Client::tata.has_value());
    }
}

TEST_F(CostumeServiceClient, PeerThatNeverAnswersIsReportedAfterTheStallSetting) {
    testing_support::MisbehavingPeer peer(testing_support::MisbehavingPeer::Mode::Silent);
    PointAt(peer.BaseUrl());
    engine::Settings settings = engine::Settings::Current();
    settings.httpStallSeconds = 1;
    engine::World fresh;  // its settings, and its client's stall time taken from them when it is made
    // Has to come before the first request from the new world, because the one-second stall time
    // must be in place by then.
    engine::Settings::SetCurrent(settings);
    auto* caller = fresh.CreateGameObject("Caller")->AddComponent<ShopRequestOwner>();
    // A read and a post wait on the silent peer together, so one stall time covers both.
    const Coroutine get = Client::GettingEquippedDataFromURL(*caller, client);
    const Coroutine post = Client::UpdatingEquipmentToURL(*caller, 1, 8, 1, 1);
    // Twenty seconds of real time are a wide margin over the one second that is set; the loop
    // normally ends much sooner.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((get.Running() || post.Running()) && std::chrono::steady_clock::now() < deadline) {
        fresh.Step(kFrame);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(get.Running());
    ASSERT_FALSE(post.Running());
    // Both requests did arrive, so the failure is the missing answer and not the connection.
    EXPECT_EQ(peer.Requests(), 2);
    EXPECT_EQ(CountStartingWith("GET Error: Transfer stalled: no data for 1 s"), 1u);
    EXPECT_EQ(CountStartingWith("Error: Transfer stalled: no data for 1 s"), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// Local state and the desktop loader.

TEST_F(CostumeServiceClient, ClearTataLeavesAnEmptyFailedList) {
    Client::tata = SentinelList();
    Client::ClearTata();
    // Clearing is not the same as having no result: a record is present, marked as failed, with an
    // empty message and an empty list. Code that reads the list after a clear finds one.
    ASSERT_TRUE(Client::tata.has_value());
    EXPECT_FALSE(Client::tata->success);
    EXPECT_EQ(Client::tata->message, "");
    ASSERT_TRUE(Client::tata->data.has_value());
    EXPECT_TRUE(Client::tata->data->empty());
}

TEST_F(CostumeServiceClient, StartCopiesTheSharedUserValues) {
    // The first step runs the client's start, which copies the shared user values into its own
    // static fields.
    world.Step(kFrame);
    EXPECT_EQ(Client::secretKey, kKey);
    EXPECT_EQ(Client::authorizationToken, kToken);
}

class CostumeServiceClientEnvFile : public CostumeServiceClient {
protected:
    // The process id in the folder name keeps test processes running side by side apart, and a
    // leftover folder of the same name is removed first. The loader looks for its file in the
    // read-only asset folder, so that setting is pointed here.
    void SetUp() override {
        CostumeServiceClient::SetUp();
        folder = std::filesystem::temp_directory_path() / ("shop-client-env-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        engine::Settings settings = engine::Settings::Current();
        settings.readOnlyAssetFolder = folder;
        engine::Settings::SetCurrent(settings);
    }
    void TearDown() override {
        // With an error code the removal does not throw, so the base clean-up after it runs in any
        // case.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        CostumeServiceClient::TearDown();
    }
    // Binary mode writes the line ends as given, which matters for the entry that ends in a
    // carriage return.
    void WriteEnv(const std::string& text) const { std::ofstream(folder / ".env", std::ios::binary) << text; }

    std::filesystem::path folder;
};

TEST_F(CostumeServiceClientEnvFile, DesktopLoaderPutsTheFilesEntriesIntoTheSharedValues) {
    // Covers the reading rules in one text. The comment and the blank lines are skipped, and
    // spaces and the carriage return around names and values are trimmed. A line is split at its
    // first equals sign, so "abc=def==" stays whole. The name that occurs twice keeps its later
    // value.
    WriteEnv(
        "# desktop values\nUSER_TOKEN = first\n   \n\nSECRET_KEY=  abc=def==  \r\nUSER_TOKEN=env-token\n");

    client->loadEditorENB();

    EXPECT_TRUE(log->Contains("Loading .env file from: " + (folder / ".env").string()));
    // Two entries from three assignments, as the repeated name counts once.
    EXPECT_EQ(client->envVariables.size(), 2u);
    EXPECT_EQ(InfoFromReact::user::current_userToken, "env-token");
    EXPECT_EQ(InfoFromReact::user::current_APIKey, "abc=def==");
    // The loader fills the client's own fields too, without waiting for its start: no frame is
    // stepped here.
    EXPECT_EQ(Client::authorizationToken, "env-token");
    EXPECT_EQ(Client::secretKey, "abc=def==");
    EXPECT_TRUE(Problems().empty());
}

TEST_F(CostumeServiceClientEnvFile, DesktopLoaderStoresKeyNotFoundForAMissingEntry) {
    WriteEnv("USER_TOKEN=env-token\n");

    client->loadEditorENB();

    // A missing name gives this text, not an empty string or an error, and the loader passes it on
    // as if it were the value.
    EXPECT_EQ(client->GetEnv("NOT_THERE"), "Key not found");
    EXPECT_EQ(InfoFromReact::user::current_APIKey, "Key not found");
    EXPECT_EQ(InfoFromReact::user::current_userToken, "env-token");
}

TEST_F(CostumeServiceClientEnvFile, DesktopLoaderWithoutAFileLogsAndChangesNothing) {
    // No file was written, so the folder is empty. The loader must stop after its error line,
    // before it could overwrite the shared values with the text for a missing entry.
    client->loadEditorENB();

    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].level, LogLevel::Error);
    EXPECT_EQ(Problems()[0].text, "No .env file found!");
    EXPECT_EQ(InfoFromReact::user::current_userToken, kToken);
    EXPECT_EQ(InfoFromReact::user::current_APIKey, kKey);
    EXPECT_TRUE(client->envVariables.empty());
}

}  // namespace
