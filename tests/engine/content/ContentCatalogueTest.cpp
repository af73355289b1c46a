/*
 * Drives the content catalogue against a small HTTP server on loopback, and in one test against a
 * folder of files, then checks results, errors, the cache folder and how often the server was
 * asked. The fixture holds one set of bundles and assets, and a catalogue text is generated from
 * them, so a test changes the data, publishes it and loads the catalogue before asking for keys.
 * Operations finish only while a world is stepped, so the helpers step until a handle is done and
 * then judge its status. A test that wants a file served differently from what the catalogue
 * declares has to overwrite it on the server after publishing, because publishing puts every
 * bundle again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "engine/content/CatalogueFile.h"
#include "engine/content/Content.h"
#include "engine/content/ContentCatalogue.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "support/LoopbackHttpServer.h"

namespace engine {
namespace {

using namespace content_test;
namespace fs = std::filesystem;

// Records which objects got their Start.
class ContentTestProbe : public Component {
    ENGINE_COMPONENT(ContentTestProbe, Component)
public:
    // The list is a function-local static and outlives a single test, so the fixture clears it in
    // SetUp; otherwise names from an earlier test would show up in a later comparison.
    static std::vector<std::string>& Starts() {
        static std::vector<std::string> starts;
        return starts;
    }
    void Start() override { Starts().push_back(gameObject()->name()); }
};
ENGINE_REGISTER_COMPONENT(ContentTestProbe)

// A template component with an asset field, resolved through the catalogue's dependencies.
class ContentTestSkin : public Component {
    ENGINE_COMPONENT(ContentTestSkin, Component)
public:
    // Filled from the template's JSON, where the field holds the asset key "Mat_Body" rather than
    // the material's data.
    Ref<TestMaterial> material;
    static void Describe(TypeBuilder<ContentTestSkin>& t) { t.Field("material", &ContentTestSkin::material); }
};
ENGINE_REGISTER_COMPONENT(ContentTestSkin)

// Loads both content scenes side by side and hides the fitting room as soon as its objects exist.
class ContentTestLoader : public Component {
    ENGINE_COMPONENT(ContentTestLoader, Component)
public:
    // Kept as members so that the test can inspect both handles after the coroutine has finished.
    AsyncHandle<SceneInstance> main, fitting;
    bool done = false;

    // Both loads are requested before the first wait, so they overlap instead of running one after
    // the other.
    Task LoadBoth() {
        main = Content::LoadSceneAsync("MainScene", LoadSceneMode::Additive);
        fitting = Content::LoadSceneAsync("FittingRoom_Scene", LoadSceneMode::Additive);
        // Main is awaited first even if the fitting room's bytes are there earlier. The test
        // expects the fitting room's probe never to start, so its objects must not get a Start
        // while this coroutine is still waiting here.
        co_await main;
        co_await fitting;
        // A null scene is skipped and done is still set, so the test's wait for the loader does
        // not depend on there being a scene.
        if (Scene* scene = fitting.Result().scene) {
            for (GameObject* root : scene->GetRootGameObjects()) root->SetActive(false);
        }
        done = true;
    }
};
ENGINE_REGISTER_COMPONENT(ContentTestLoader)

enum class Serve { Normal, Slow, DropHalfway, Chunked };

// Content storage on loopback: files by request path, each with a way of being served.
class ContentServer {
public:
    ContentServer()
        : server_([this](httplib::Server& s) {
              // The pattern matches any path, so requests for unknown files also reach Handle,
              // where they are counted and answered with 404.
              s.Get(R"(/.*)",
                    [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
          }) {}

    // Replaces both the bytes and the way of serving, but leaves the request count alone, so
    // counts keep growing when a path is published again.
    void Put(const std::string& path, std::string bytes, Serve mode = Serve::Normal) {
        std::lock_guard lock(mutex_);
        files_[path] = File{std::move(bytes), mode};
    }
    // A path that was never requested reads as 0, because the map's index operator inserts a zero
    // entry. The lock is needed since handlers run on the server's threads while the test thread
    // reads.
    int Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        return requests_[path];
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

private:
    struct File {
        std::string bytes;
        Serve mode = Serve::Normal;
    };

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // The entry is copied under the lock and served after the lock is released. A slow
        // transfer therefore does not block Put, and a Put during a transfer does not change the
        // bytes already on their way.
        File file;
        {
            std::lock_guard lock(mutex_);
            // Counted before the lookup, so a request that ends in 404 counts as well.
            ++requests_[req.path];
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            file = it->second;
        }
        // The content providers below run after this function has returned, so they share
        // ownership of the bytes; a reference to the local file would dangle by then.
        auto bytes = std::make_shared<std::string>(std::move(file.bytes));
        switch (file.mode) {
            case Serve::Normal:
                res.set_content(*bytes, "application/octet-stream");
                break;
            case Serve::Slow:
                // Each call pauses 3 ms and sends at most 64 KiB. The 1 MiB bundle takes 16 calls
                // and so at least 48 ms, which leaves frames in which a partial progress can be
                // seen. A file below 64 KiB goes out in one piece after a single pause.
                res.set_content_provider(bytes->size(), "application/octet-stream",
                                         [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                             std::this_thread::sleep_for(std::chrono::milliseconds(3));
                                             sink.write(bytes->data() + offset,
                                                        std::min<size_t>(length, 64 * 1024));
                                             return true;
                                         });
                break;
            case Serve::DropHalfway:
                // The full length is announced but only the first half is sent: for 1 MiB the
                // first call writes 524288 bytes, and the next one returns false, which makes
                // httplib abandon the response.
                res.set_content_provider(bytes->size(), "application/octet-stream",
                                         [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= bytes->size() / 2) return false;  // hang up
                                             sink.write(bytes->data() + offset, bytes->size() / 2 - offset);
                                             return true;
                                         });
                break;
            case Serve::Chunked:
                // No total length is announced, so the client can learn the size only by counting
                // what arrives. One byte is sent per call, and done() writes the end of the body;
                // without it the provider would be called again and again.
                res.set_chunked_content_provider("application/octet-stream",
                                                 [bytes](size_t offset, httplib::DataSink& sink) {
                                                     if (offset >= bytes->size()) {
                                                         sink.done();
                                                         return true;
                                                     }
                                                     sink.write(bytes->data() + offset, 1);
                                                     return true;
                                                 });
                break;
        }
    }

    std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, int> requests_;
    testing_support::LoopbackHttpServer server_;  // last: its handlers use the members above
};

// The request path under which the bundles and the catalogue are stored. It has to agree with
// CatalogUrl, which builds the same location from "/storage" and kCatalogPath.
const std::string kFolder = "/storage/public/remote_resources/Android/";

// Members are destroyed in reverse order, so the world and its catalogue go before the server and
// the cache folder that they work with.
class ContentCatalogueTest : public ::testing::Test {
protected:
    TempFolder cacheRoot{"cache"};
    ContentServer server;
    World world;
    ContentCatalogue& catalogue = world.Service<ContentCatalogue>();
    ScopedLogCapture log;

    // Bundle path to content. The sizes and SHA-256 digests that the tests expect follow from
    // these strings, so changing one also changes the expected numbers further down.
    std::map<std::string, std::string> bundles = {
        {"scenes/MainScene.json",
         R"({"scene": "MainScene", "objects": [{"name": "MainController", "components": [{"type": "ContentTestProbe"}]}]})"},
        {"scenes/FittingRoom_Scene.json",
         R"({"scene": "FittingRoom_Scene", "objects": [{"name": "FittingRoomController",
             "components": [{"type": "ContentTestProbe"}]}]})"},
        {"templates/BEXO_v4.json",
         R"({"template": {"name": "BEXO_v4", "position": [1, 0, 0],
             "components": [{"type": "ContentTestSkin", "fields": {"material": "Mat_Body"}}],
             "children": [{"name": "BEXO_Holder"}]}})"},
        {"materials/Mat_Body.txt", "red"},
        {"materials/Mat_Head.txt", "blue"},
        {"materials/Big.txt", std::string(1 << 20, 'x')},
    };
    // Each entry gives the key, the kind, the bundle path, the labels and the keys it depends on.
    // BEXO_v4 is the one with a dependency, and "Big" is both a key and a label.
    std::vector<AssetSpec> assets = {
        {"MainScene", "scene", "scenes/MainScene.json", {}, {}},
        {"FittingRoom_Scene", "scene", "scenes/FittingRoom_Scene.json", {}, {}},
        {"BEXO_v4", "template", "templates/BEXO_v4.json", {"Template"}, {"Mat_Body"}},
        {"Mat_Body", "material", "materials/Mat_Body.txt", {"Material"}, {}},
        {"Mat_Head", "material", "materials/Mat_Head.txt", {"Material"}, {}},
        {"Big", "material", "materials/Big.txt", {"Big"}, {}},
    };

    // Publishes but does not load the catalogue. Tests call LoadCatalogue themselves, which lets
    // them tamper with the published data or create scenes first.
    void SetUp() override {
        ContentTestProbe::Starts().clear();
        catalogue.SetCacheFolder(cacheRoot.path());
        RegisterTestMaterial(catalogue);
        Publish();
    }

    // Puts every bundle again, Big.txt slowly and the others normally, so special serving modes
    // set earlier are lost. The tamper function edits the finished catalogue JSON, with digests
    // already filled in, and so can make the catalogue disagree with the bytes served.
    void Publish(const std::function<void(data::Json&)>& tamper = {}) {
        for (const auto& [path, bytes] : bundles) {
            server.Put(kFolder + path, bytes, path == "materials/Big.txt" ? Serve::Slow : Serve::Normal);
        }
        server.Put(kFolder + "catalog_1.0.0.json", CatalogueText(bundles, assets, tamper));
    }

    std::string CatalogUrl() const {
        return server.Url("/storage") + std::string(ContentCatalogue::kCatalogPath);
    }
    fs::path BundleFolder() const { return cacheRoot.path() / "bundles"; }

    // Steps the fixture's own world; a handle from another world needs its own StepUntil. An
    // ASSERT in a helper leaves only that helper, so after a timeout the caller still goes on to
    // check the status.
    void Finish(const AsyncOperationHandle& handle) {
        ASSERT_TRUE(StepUntil(world, [&] { return handle.IsDone(); })) << handle.DebugName();
    }
    void Succeeds(const AsyncOperationHandle& handle) {
        Finish(handle);
        ASSERT_EQ(handle.Status(), AsyncOperationStatus::Succeeded) << handle.OperationException();
    }
    // Matches a piece of the error text rather than all of it, so the rest of the message can
    // change without breaking the tests.
    void Fails(const AsyncOperationHandle& handle, const std::string& fragment) {
        Finish(handle);
        ASSERT_EQ(handle.Status(), AsyncOperationStatus::Failed) << handle.DebugName();
        EXPECT_NE(handle.OperationException().find(fragment), std::string::npos)
            << handle.OperationException();
    }
    void LoadCatalogue() { Succeeds(catalogue.LoadContentCatalogAsync(CatalogUrl())); }

    // Gives the bytes still to be fetched for a key or label, dependencies included; bundles
    // already in the cache count as 0.
    std::int64_t DownloadSize(const std::string& keyOrLabel) {
        auto size = catalogue.GetDownloadSizeAsync(keyOrLabel);
        Succeeds(size);
        return size.Result();
    }
};

TEST_F(ContentCatalogueTest, ColdCacheDownloadsWithProgressThenAWarmCacheNeedsNothing) {
    LoadCatalogue();
    const std::int64_t big = 1 << 20;
    EXPECT_EQ(DownloadSize("Big"), big);
    EXPECT_EQ(DownloadSize("BEXO_v4"), static_cast<std::int64_t>(bundles["templates/BEXO_v4.json"].size() +
                                                                 bundles["materials/Mat_Body.txt"].size()))
        << "a template counts the bundles of its dependencies";
    // "red" is 3 bytes and "blue" is 4, which gives 7.
    EXPECT_EQ(DownloadSize("Material"), 7) << "a label counts every asset carrying it";

    auto download = catalogue.DownloadDependenciesAsync("Big");
    std::vector<float> progress;
    ASSERT_TRUE(StepUntil(world, [&] {
        // Progress is sampled each time the condition is polled, including the poll that sees the
        // handle done, so the samples cover the whole download in order.
        progress.push_back(download.PercentComplete());
        return download.IsDone();
    }));
    ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.OperationException();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Needs Big.txt to be served slowly; a transfer that fits between two polls could jump from 0
    // straight to 1.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }));
    EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);
    // A cached bundle is named after the SHA-256 of its content, not after its path. Comparing the
    // whole listing also shows that no temporary file remains.
    EXPECT_EQ(FilesIn(BundleFolder()),
              std::vector<fs::path>{BundleFolder() / Sha256Hex(bundles["materials/Big.txt"])});

    EXPECT_EQ(DownloadSize("Big"), 0);
    Succeeds(catalogue.DownloadDependenciesAsync("Big"));
    // Still one request after two downloads, so the second was answered from the cache.
    EXPECT_EQ(server.Requests(kFolder + "materials/Big.txt"), 1);
}

TEST_F(ContentCatalogueTest, HandlesCompleteInsideAFrameNeverDuringTheCall) {
    // No catalogue is loaded here, so any key is unknown. Even so, the call returns a valid
    // pending handle, and the error appears only in the next frame.
    auto missing = catalogue.LoadAssetAsync<TestMaterial>("Nope");
    EXPECT_TRUE(missing.IsValid());
    EXPECT_FALSE(missing.IsDone());
    EXPECT_EQ(missing.Status(), AsyncOperationStatus::None);
    int calls = 0;
    bool inFrame = false;
    missing.Completed([&](const AsyncHandle<TestMaterial*>& h) {
        ++calls;
        // Recorded inside the callback because ticking() has to be read while the frame is
        // running; after Step returns it would say nothing about when the call came.
        inFrame = world.ticking();
        EXPECT_EQ(h.Result(), nullptr);
    });
    EXPECT_EQ(calls, 0);
    world.Step(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(inFrame);
    EXPECT_EQ(missing.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(missing.OperationException().find("InvalidKeyException"), std::string::npos);
    EXPECT_NE(missing.OperationException().find("Key=Nope"), std::string::npos);
    EXPECT_TRUE(log->ContainsSubstring("Key=Nope"));

    // Attached after completion: called at once.
    missing.Completed([&](const AsyncOperationHandle&) { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(ContentCatalogueTest, BundleFailingItsHashFailsAndLeavesNothingInTheCache) {
    // Only the digest is replaced. The declared size stays at 3, matching the served "red", so a
    // size check cannot fail first and hide the hash check. This must come before LoadCatalogue,
    // since the digest is read from the catalogue.
    Publish([](data::Json& root) {
        for (auto& b : root["bundles"]) {
            if (b["path"] == "materials/Mat_Body.txt") b["sha256"] = Sha256Hex("green");
        }
    });
    LoadCatalogue();
    Fails(catalogue.DownloadDependenciesAsync("Mat_Body"), "hash mismatch");
    EXPECT_TRUE(FilesIn(BundleFolder()).empty());
    // Loading an asset fetches the bundle by itself, so the same refusal is checked on that path
    // as well as for an explicit download.
    Fails(catalogue.LoadAssetAsync<TestMaterial>("Mat_Body"), "hash mismatch");
    EXPECT_TRUE(FilesIn(BundleFolder()).empty());
    // The refused bundle still counts as missing, so its full 3 bytes remain to be fetched.
    EXPECT_EQ(DownloadSize("Mat_Body"), 3);
}

TEST_F(ContentCatalogueTest, BytesCorruptedOnTheWayAreRefusedByTheHashTakenWhileWriting) {
    LoadCatalogue();
    // The declared size, one byte changed: only the digest of what was written can tell.
    std::string corrupted = bundles["materials/Big.txt"];
    corrupted[corrupted.size() / 2] = 'y';
    // Overwrites just the served file. The catalogue keeps the digest of the intact bytes, and the
    // transfer itself completes normally.
    server.Put(kFolder + "materials/Big.txt", corrupted);
    auto download = catalogue.DownloadDependenciesAsync("Big");
    // The message must carry the digest of the corrupted bytes, which can only come from hashing
    // what was received.
    Fails(download, "hash mismatch: SHA-256 " + Sha256Hex(corrupted));
    EXPECT_EQ(download.errorKind(), ErrorKind::Integrity);
    EXPECT_TRUE(FilesIn(BundleFolder()).empty()) << "neither the bundle nor its temporary file is left";
    EXPECT_EQ(DownloadSize("Big"), 1 << 20);

    // With the right bytes back on the server the same key succeeds, so a failed download is not
    // remembered against it.
    server.Put(kFolder + "materials/Big.txt", bundles["materials/Big.txt"]);
    Succeeds(catalogue.DownloadDependenciesAsync("Big"));
    const fs::path cached = BundleFolder() / Sha256Hex(bundles["materials/Big.txt"]);
    EXPECT_EQ(FilesIn(BundleFolder()), std::vector<fs::path>{cached});
    std::ifstream in(cached, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bundles["materials/Big.txt"]);
}

TEST_F(ContentCatalogueTest, FailuresCarryAKindThatCallersBranchOnWithoutReadingTheText) {
    // These two bundles are changed before Publish, so their digests match what is served. They
    // pass the integrity check and fail only when their content is read, which is what separates
    // InvalidData from Integrity.
    bundles["materials/Mat_Head.txt"] = "broken blue";
    bundles["scenes/FittingRoom_Scene.json"] = R"({"scene": "FittingRoom_Scene", "objects": [{"name": 7}]})";
    Publish([](data::Json& root) {
        for (auto& b : root["bundles"]) {
            if (b["path"] == "materials/Mat_Body.txt") b["sha256"] = Sha256Hex("green");
        }
    });
    // Has to follow Publish, which would otherwise serve Big.txt slowly but completely.
    server.Put(kFolder + "materials/Big.txt", bundles["materials/Big.txt"], Serve::DropHalfway);
    LoadCatalogue();
    struct Case {
        const char* name;
        AsyncOperationHandle handle;
        ErrorKind kind;
    };
    // Building this table starts all nine operations before the first is waited for, so the
    // failures also have to stay apart while they overlap. Handles of different result types fit
    // in one list because they convert to the untyped handle.
    const std::vector<Case> cases = {
        {"unknown key", catalogue.LoadAssetAsync<TestMaterial>("Nope"), ErrorKind::InvalidKey},
        {"unknown label", catalogue.DownloadDependenciesAsync("NoSuchLabel"), ErrorKind::InvalidKey},
        {"scene as an asset", catalogue.LoadAssetAsync<TestMaterial>("MainScene"), ErrorKind::WrongKind},
        {"material as a template", catalogue.InstantiateAsync("Mat_Body"), ErrorKind::WrongKind},
        {"template as a scene", catalogue.LoadSceneAsync("BEXO_v4"), ErrorKind::WrongKind},
        {"hash differs", catalogue.LoadAssetAsync<TestMaterial>("Mat_Body"), ErrorKind::Integrity},
        {"bytes do not load", catalogue.LoadAssetAsync<TestMaterial>("Mat_Head"), ErrorKind::InvalidData},
        {"scene does not build", catalogue.LoadSceneAsync("FittingRoom_Scene"), ErrorKind::InvalidData},
        {"dropped transfer", catalogue.DownloadDependenciesAsync("Big"), ErrorKind::Connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Finish(c.handle);
        // The outcome gathers status, kind and text in one value; the checks below make sure it
        // agrees with the separate accessors on the handle.
        const OperationResult& outcome = c.handle.Outcome();
        EXPECT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.errorKind, c.kind) << outcome.error;
        EXPECT_EQ(c.handle.errorKind(), c.kind);
        EXPECT_EQ(outcome.error, c.handle.OperationException());
        EXPECT_FALSE(outcome.error.empty());
    }
    auto notAMaterial = catalogue.LoadAssetAsync<TestMaterial>("BEXO_v4");
    Finish(notAMaterial);
    EXPECT_EQ(notAMaterial.errorKind(), ErrorKind::WrongKind);
    // Releasing resets the handle: the kind read as WrongKind just above and reads as None
    // afterwards. Code that needs the reason for a failure has to read it before the release.
    catalogue.Release(notAMaterial);
    EXPECT_TRUE(notAMaterial.Outcome().done) << "a released handle reads as done, with no outcome";
    EXPECT_EQ(notAMaterial.Outcome().status, OperationStatus::None);
    EXPECT_EQ(notAMaterial.errorKind(), ErrorKind::None);
}

TEST_F(ContentCatalogueTest, CachePresenceIsKnownFromMemoryAndKeptUpToDate) {
    LoadCatalogue();
    EXPECT_EQ(DownloadSize("Material"), 7);
    Succeeds(catalogue.DownloadDependenciesAsync("Material"));
    EXPECT_EQ(DownloadSize("Material"), 0) << "a download enters the index";

    // Another catalogue over the same folder knows what is there from its start.
    World other;
    // This catalogue never loads a material, so the material loader is not registered with it.
    auto& second = other.Service<ContentCatalogue>();
    second.SetCacheFolder(cacheRoot.path());
    auto loaded = second.LoadContentCatalogAsync(CatalogUrl());
    // Steps the other world, because this handle belongs to its catalogue and Finish would step
    // only the fixture's world.
    ASSERT_TRUE(StepUntil(other, [&] { return loaded.IsDone(); }));
    auto size = second.GetDownloadSizeAsync("Material");
    ASSERT_TRUE(StepUntil(other, [&] { return size.IsDone(); }));
    EXPECT_EQ(size.Result(), 0);

    // A bundle removed behind the catalogue's back: the load finds it gone and fetches it once more.
    fs::remove(BundleFolder() / Sha256Hex("red"));
    EXPECT_EQ(DownloadSize("Mat_Body"), 0) << "the index, not the disk, answers";
    auto material = catalogue.LoadAssetAsync<TestMaterial>("Mat_Body");
    Succeeds(material);
    EXPECT_EQ(material.Result()->colour, "red");
    // One request came from the label download and one from the load that found the file gone.
    EXPECT_EQ(server.Requests(kFolder + "materials/Mat_Body.txt"), 2);
    EXPECT_TRUE(fs::exists(BundleFolder() / Sha256Hex("red")));
    // The same for a label load and a scene's dependency-free bundle.
    fs::remove(BundleFolder() / Sha256Hex("blue"));
    Succeeds(catalogue.LoadAssetsAsync<TestMaterial>("Material"));
    EXPECT_EQ(server.Requests(kFolder + "materials/Mat_Head.txt"), 2);
    // The first load puts the scene's bundle in the cache with one request; after the file is
    // removed, the second load has to make the other.
    Succeeds(catalogue.LoadSceneAsync("MainScene", LoadSceneMode::Additive));
    fs::remove(BundleFolder() / Sha256Hex(bundles["scenes/MainScene.json"]));
    Succeeds(catalogue.LoadSceneAsync("MainScene", LoadSceneMode::Additive));
    EXPECT_EQ(server.Requests(kFolder + "scenes/MainScene.json"), 2);
}

TEST_F(ContentCatalogueTest, AnUnchangedCatalogueIsParsedOnce) {
    LoadCatalogue();
    // The tests below compare the object itself rather than its content, so equality means that
    // the catalogue was not parsed again.
    const auto parsed = catalogue.Catalog(CatalogUrl());
    ASSERT_NE(parsed, nullptr);
    LoadCatalogue();
    EXPECT_EQ(catalogue.Catalog(CatalogUrl()), parsed) << "the same bytes again";
    const std::string mirror = server.Url("/mirror/catalog_1.0.0.json");
    // Generated from the same bundles and assets without tampering, so the text is byte for byte
    // what Publish stored.
    server.Put("/mirror/catalog_1.0.0.json", CatalogueText(bundles, assets));
    Succeeds(catalogue.LoadContentCatalogAsync(mirror));
    EXPECT_EQ(catalogue.Catalog(mirror), parsed) << "the same bytes from another address";
    auto update = catalogue.UpdateCatalogs();
    Succeeds(update);
    // The result lists the addresses of catalogues that changed, so an empty list means that
    // nothing was replaced.
    EXPECT_TRUE(update.Result().empty());
    EXPECT_EQ(catalogue.Catalog(CatalogUrl()), parsed);

    // The new asset points at a bundle that already exists, so only the catalogue text differs
    // from before.
    assets.push_back({"Mat_New", "material", "materials/Mat_Head.txt", {}, {}});
    Publish();
    Succeeds(catalogue.UpdateCatalogs());
    EXPECT_NE(catalogue.Catalog(CatalogUrl()), parsed);
    EXPECT_NE(catalogue.Catalog(CatalogUrl())->FindAsset("Mat_New"), nullptr);
    EXPECT_EQ(catalogue.Catalog(mirror), parsed) << "the mirror did not change";
}

TEST_F(ContentCatalogueTest, ServerDroppingMidDownloadLeavesNothingInTheCache) {
    // Put after SetUp has published, so the catalogue still declares the full 1 MiB with its right
    // digest.
    server.Put(kFolder + "materials/Big.txt", bundles["materials/Big.txt"], Serve::DropHalfway);
    LoadCatalogue();
    auto download = catalogue.DownloadDependenciesAsync("Big");
    Finish(download);
    EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(download.OperationException().find("materials/Big.txt"), std::string::npos);
    EXPECT_TRUE(FilesIn(BundleFolder()).empty());
    // The half that did arrive is not credited: the whole size is still to be downloaded.
    EXPECT_EQ(DownloadSize("Big"), 1 << 20);
}

TEST_F(ContentCatalogueTest, BundleLongerThanDeclaredIsCutOffAndFails) {
    // With a length, the excess can be noticed from the header; in chunked form only counting the
    // received bytes reveals it. Both ways must end in the same error.
    for (Serve mode : {Serve::Normal, Serve::Chunked}) {
        SCOPED_TRACE(mode == Serve::Normal ? "with a length" : "chunked");
        // The served text has 23 bytes while the catalogue still declares the 3 of "red", so the
        // fourth byte is already too many.
        server.Put(kFolder + "materials/Mat_Body.txt", "red, and then some more", mode);
        LoadCatalogue();
        Fails(catalogue.LoadAssetAsync<TestMaterial>("Mat_Body"),
              "more bytes than the 3 the catalogue declares");
        EXPECT_TRUE(FilesIn(BundleFolder()).empty());
    }
}

TEST_F(ContentCatalogueTest, BadCataloguesFailCleanlyAndKeepWhatWasLoaded) {
    // A good catalogue is loaded first so that each failing case below has something to preserve.
    LoadCatalogue();
    struct Case {
        const char* name;
        std::string url;
        std::string text;
        const char* fragment;
    };
    const std::string outside = CatalogueText(bundles, assets, [](data::Json& root) {
        // The path is changed in the bundle entry and in the asset that names it, so the reference
        // between them still resolves and the path itself is the reason for the refusal.
        root["bundles"][0]["path"] = "../../private/key.pem";
        root["assets"][0]["bundle"] = "../../private/key.pem";
    });
    const std::vector<Case> cases = {
        {"not JSON", server.Url("/bad/a.json"), "{\"version\": \"1.0.0\", ", "is invalid: not valid JSON"},
        {"path outside", server.Url("/bad/b.json"), outside, "outside the storage"},
        {"no assets", server.Url("/bad/c.json"), R"({"version": "1.0.0", "bundles": []})",
         "lacks \"assets\""},
        {"missing file", server.Url("/bad/none.json"), "", "could not be loaded"},
        {"scheme", "ftp://127.0.0.1/catalog.json", "", "could not be loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request path is cut from the address, giving "/bad/a.json" for the first case. Cases
        // with an empty text are skipped: the missing file must stay unpublished, and the ftp
        // address has no "/bad/", so substr would throw.
        if (!c.text.empty()) server.Put(c.url.substr(c.url.find("/bad/")), c.text);
        // Cleared per case, so the count below shows exactly one error for this failure and none
        // carried over from the previous one.
        log->Clear();
        Fails(catalogue.LoadContentCatalogAsync(c.url), c.fragment);
        EXPECT_EQ(log->CountLevel(LogLevel::Error), 1u);
        EXPECT_TRUE(catalogue.HasKey("BEXO_v4"));
        EXPECT_EQ(catalogue.CatalogIds(), std::vector<std::string>{CatalogUrl()});
    }
}

TEST_F(ContentCatalogueTest, UpdateReplacesTheCatalogueAndAFailedUpdateKeepsTheOldOne) {
    LoadCatalogue();
    auto material = catalogue.LoadAssetAsync<TestMaterial>("Mat_Body");
    Succeeds(material);
    EXPECT_EQ(material.Result()->colour, "red");

    auto unchanged = catalogue.CheckForCatalogUpdates();
    Succeeds(unchanged);
    EXPECT_TRUE(unchanged.Result().empty());

    // Replaces the 3 bytes of "red" with the 5 of "green", which changes both the size and the
    // digest in the new catalogue.
    bundles["materials/Mat_Body.txt"] = "green";
    assets.push_back({"Mat_New", "material", "materials/Mat_Head.txt", {}, {}});
    Publish();
    auto check = catalogue.CheckForCatalogUpdates();
    Succeeds(check);
    EXPECT_EQ(check.Result(), std::vector<std::string>{CatalogUrl()});
    EXPECT_FALSE(catalogue.HasKey("Mat_New")) << "a check changes nothing";

    auto update = catalogue.UpdateCatalogs();
    Succeeds(update);
    EXPECT_EQ(update.Result(), std::vector<std::string>{CatalogUrl()});
    EXPECT_TRUE(catalogue.HasKey("Mat_New"));
    // The changed entry has a new hash: fetched again, and loaded as the new version.
    EXPECT_EQ(DownloadSize("Mat_Body"), 5);
    // The old material is still held by the first handle under the same key. The new load must not
    // hand that object out again, since it was built from the previous bundle.
    auto fresh = catalogue.LoadAssetAsync<TestMaterial>("Mat_Body");
    Succeeds(fresh);
    EXPECT_EQ(fresh.Result()->colour, "green");
    EXPECT_EQ(material.Result()->colour, "red") << "what was loaded stays as it was";

    // Replaces the catalogue file with text that is not JSON, so the fetch works and the failure
    // comes from reading it.
    server.Put(kFolder + "catalog_1.0.0.json", "<html>maintenance</html>");
    auto failed = catalogue.UpdateCatalogs();
    Fails(failed, "the loaded version is kept");
    EXPECT_TRUE(catalogue.HasKey("Mat_New"));
    Succeeds(catalogue.LoadAssetAsync<TestMaterial>("Mat_New"));
}

TEST_F(ContentCatalogueTest, ScenesLoadByKeyAdditiveOrSingleAndAWaitingTaskSeesThemBeforeAnyStart) {
    // Gives the loader a scene of its own to live in. It stays active during the additive loads
    // and is counted as the third scene below.
    world.sceneManager().CreateScene("LoadingScene");
    // The main scene, asked for first, arrives last.
    server.Put(kFolder + "scenes/MainScene.json", bundles["scenes/MainScene.json"], Serve::Slow);
    LoadCatalogue();
    auto* loader = world.CreateGameObject("Loader")->AddComponent<ContentTestLoader>();
    loader->StartCoroutine(loader->LoadBoth());
    ASSERT_TRUE(StepUntil(world, [&] { return loader->done; }));
    // A few more frames give pending Start calls the chance to run, so a name missing from the
    // list means that the object really was not started.
    world.StepFrames(3);

    ASSERT_EQ(loader->main.Status(), AsyncOperationStatus::Succeeded) << loader->main.OperationException();
    EXPECT_EQ(loader->main.DebugName(), "LoadSceneAsync(MainScene)");
    EXPECT_FLOAT_EQ(loader->main.PercentComplete(), 1.0f);
    ASSERT_NE(loader->main.Result().scene, nullptr);
    EXPECT_EQ(loader->main.Result().scene->name(), "MainScene");
    EXPECT_EQ(world.sceneManager().sceneCount(), 3u);
    EXPECT_EQ(world.sceneManager().GetActiveScene()->name(), "LoadingScene");
    // The fitting room was hidden in the frame it was built, so its objects never started.
    EXPECT_EQ(ContentTestProbe::Starts(), std::vector<std::string>{"MainController"});

    const AsyncHandle<SceneInstance> fitting = loader->fitting;  // the loader goes with the loading scene
    auto single = catalogue.LoadSceneAsync("MainScene", LoadSceneMode::Single);
    Succeeds(single);
    // The check for a single remaining scene comes one frame after the load completes, which gives
    // the old scenes time to be unloaded.
    world.Step(1.0 / 60);
    EXPECT_EQ(world.sceneManager().sceneCount(), 1u);
    EXPECT_EQ(single.Result().scene->name(), "MainScene");
    EXPECT_FALSE(fitting.IsValid()) << "an unloaded scene's handle is released with it";

    Fails(catalogue.LoadSceneAsync("BEXO_v4"), "not a scene");
    Fails(catalogue.LoadAssetAsync<TestMaterial>("MainScene"), "is a scene");
}

TEST_F(ContentCatalogueTest, InstantiateUnderAParentNamesTheCloneAndReleaseInstanceDestroysIt) {
    LoadCatalogue();
    GameObject* holder = world.CreateGameObject("Holder");
    // The parent is offset so that local and world positions differ: the template's x of 1 is
    // local, which gives 10 + 1 = 11 in the world.
    holder->transform()->setPosition({10, 0, 0});

    auto handle = catalogue.InstantiateAsync("BEXO_v4", holder->transform());
    Succeeds(handle);
    GameObject* clone = handle.Result();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name(), "BEXO_v4(Clone)");
    EXPECT_EQ(clone->transform()->parent(), holder->transform());
    EXPECT_FLOAT_EQ(clone->transform()->localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(clone->transform()->position().x, 11.0f);
    EXPECT_NE(clone->transform()->Find("BEXO_Holder"), nullptr);
    auto* skin = clone->GetComponent<ContentTestSkin>();
    ASSERT_NE(skin, nullptr);
    ASSERT_TRUE(skin->material) << "the template's dependency is loaded before the template";
    EXPECT_EQ(skin->material->colour, "red");

    // A Ref turns false once its object is gone, so the destruction can be observed after the step
    // without touching the raw pointers.
    Ref<GameObject> cloneRef(clone);
    Ref<TestMaterial> materialRef(skin->material.get());
    EXPECT_FALSE(catalogue.ReleaseInstance(holder)) << "not made by the catalogue";
    EXPECT_TRUE(catalogue.ReleaseInstance(clone));
    EXPECT_FALSE(handle.IsValid());
    // The clone is checked only after a frame has run, as its destruction is not expected to be
    // visible right after ReleaseInstance.
    world.Step(1.0 / 60);
    EXPECT_FALSE(cloneRef);
    EXPECT_FALSE(materialRef) << "nothing holds the dependency any more";
    EXPECT_FALSE(catalogue.ReleaseInstance(clone));

    // With the last argument true, the template's position is taken as a world position: x stays 1
    // although the parent sits at 10.
    auto worldSpace = catalogue.InstantiateAsync("BEXO_v4", holder->transform(), true);
    Succeeds(worldSpace);
    EXPECT_EQ(worldSpace.Result()->transform()->parent(), holder->transform());
    EXPECT_FLOAT_EQ(worldSpace.Result()->transform()->position().x, 1.0f);

    GameObject* doomed = world.CreateGameObject("Doomed");
    auto orphan = catalogue.InstantiateAsync("BEXO_v4", doomed->transform());
    // Destroyed before any frame runs, so the instantiation is still pending. It has to notice the
    // lost parent when it completes, not when it was requested.
    world.DestroyImmediate(doomed);
    Fails(orphan, "parent was destroyed");
    Fails(catalogue.InstantiateAsync("Mat_Body"), "not a template");
}

TEST_F(ContentCatalogueTest, LabelLoadCallsThePerItemCallbackForEachAssetBeforeCompleting) {
    LoadCatalogue();
    std::vector<std::string> colours;
    // The expected order, red before blue, is the order in which Mat_Body and Mat_Head are listed
    // in the catalogue.
    auto handle = catalogue.LoadAssetsAsync<TestMaterial>(
        "Material", [&](TestMaterial* m) { colours.push_back(m->colour); });
    // Records how many items had been delivered when the completion callback ran; 2 shows that
    // both per-item calls came before it.
    size_t seenAtCompletion = 0;
    handle.Completed(
        [&](const AsyncHandle<std::vector<TestMaterial*>>&) { seenAtCompletion = colours.size(); });
    Succeeds(handle);
    EXPECT_EQ(colours, (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(seenAtCompletion, 2u);
    EXPECT_EQ(handle.Result().size(), 2u);

    Fails(catalogue.LoadAssetsAsync<ObjectTemplate>("Material"), "Key=Material");

    // Only one of the two labelled assets is broken, and its digest matches, so it fails while
    // being read. Mat_Body alone would load, yet its callback must not run either.
    bundles["materials/Mat_Head.txt"] = "broken bytes";
    Publish();
    LoadCatalogue();
    colours.clear();
    Fails(catalogue.LoadAssetsAsync<TestMaterial>("Material",
                                                  [&](TestMaterial* m) { colours.push_back(m->colour); }),
          "not a material");
    EXPECT_TRUE(colours.empty()) << "all or nothing";
}

TEST_F(ContentCatalogueTest, AnAssetStaysLoadedWhileAnyHandleHoldsIt) {
    LoadCatalogue();
    auto first = catalogue.LoadAssetAsync<TestMaterial>("Mat_Body");
    auto second = catalogue.LoadAssetAsync<TestMaterial>("Mat_Body");
    Succeeds(first);
    Succeeds(second);
    EXPECT_EQ(first.Result(), second.Result());
    EXPECT_EQ(first.Result()->name(), "Mat_Body");
    Ref<TestMaterial> ref(first.Result());

    // Copies refer to the same operation, so releasing through one of them invalidates the other,
    // while the separate second handle keeps the asset alive.
    const AsyncHandle<TestMaterial*> copy = first;
    catalogue.Release(first);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(copy.IsDone());
    EXPECT_EQ(copy.Status(), AsyncOperationStatus::None);
    EXPECT_EQ(copy.Result(), nullptr);
    EXPECT_TRUE(ref);
    catalogue.Release(second);
    // No frame is stepped in between: the asset goes as soon as the last handle holding it is
    // released.
    EXPECT_FALSE(ref);

    // A handle nobody keeps still holds its asset until it is released.
    {
        auto dropped = catalogue.LoadAssetAsync<TestMaterial>("Mat_Head");
        Succeeds(dropped);
        // Only the Ref leaves this block, and it does not keep the asset alive, as the check after
        // the second release showed. What holds the material afterwards is the unreleased
        // operation.
        ref = dropped.Result();
    }
    world.StepFrames(2);
    EXPECT_TRUE(ref);
    Fails(catalogue.LoadAssetAsync<ObjectTemplate>("Mat_Head"), "is a material, not a template");
}

TEST_F(ContentCatalogueTest, ClearCacheEmptiesTheCacheAndInitializeDropsLeftOverDownloads) {
    LoadCatalogue();
    Succeeds(catalogue.DownloadDependenciesAsync("Material"));
    EXPECT_EQ(DownloadSize("Material"), 0);
    EXPECT_TRUE(catalogue.ClearCache());
    EXPECT_TRUE(FilesIn(BundleFolder()).empty());
    // The full 7 bytes are due again, so clearing also resets the in-memory record of what is
    // cached, not just the files.
    EXPECT_EQ(DownloadSize("Material"), 7);

    // The name is a digest, this process's id, a number and ".part". It is written after the
    // catalogue is already in use, so its removal has to come from InitializeAsync.
    const fs::path leftOver =
        BundleFolder() / (Sha256Hex("red") + "." + std::to_string(::getpid()) + ".99.part");
    WriteFile(leftOver, "re");
    Succeeds(catalogue.InitializeAsync());
    EXPECT_FALSE(fs::exists(leftOver));
}

TEST_F(ContentCatalogueTest, FileStorageWorksThroughTheFacadeToo) {
    TempFolder storage("storage");
    // Repeats the folder layout that the HTTP server uses below "/storage", so the same
    // kCatalogPath leads to the catalogue here.
    for (const auto& [path, bytes] : bundles)
        WriteFile(storage.path() / "public/remote_resources/Android" / path, bytes);
    WriteFile(storage.path() / "public/remote_resources/Android/catalog_1.0.0.json",
              CatalogueText(bundles, assets));
    const std::string url =
        "file://" + storage.path().generic_string() + std::string(ContentCatalogue::kCatalogPath);

    // Content's functions are static and take no world, so the fixture's world is made current
    // before the first of them is called.
    world.MakeCurrent();
    Succeeds(Content::InitializeAsync());
    Succeeds(Content::LoadContentCatalogAsync(url));
    EXPECT_TRUE(Content::HasKey("Mat_Head"));
    // Counts assets only; labels such as "Material" are not among the keys.
    EXPECT_EQ(Content::Keys().size(), assets.size());
    auto material = Content::LoadAssetAsync<TestMaterial>(AssetReference{"Mat_Head"});
    Succeeds(material);
    EXPECT_EQ(material.Result()->colour, "blue");
    // Bundles read from file storage go through the cache as well, and only the one that was
    // needed has been copied.
    EXPECT_EQ(FilesIn(BundleFolder()), std::vector<fs::path>{BundleFolder() / Sha256Hex("blue")});
    Fails(Content::LoadSceneAsync("Nope"), "Key=Nope");
}

}  // namespace
}  // namespace engine
