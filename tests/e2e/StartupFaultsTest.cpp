// The start-up chain against content served over HTTP from a loopback peer: cold and warm cache, and the
// faults the start-up must survive or stop at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "app/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "support/ContentStorage.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;

// The staged content of the build. Its storage folder plays the remote side, while the folder
// itself is given to the module as its embedded content.
const fs::path kStaged = fs::path(COMPANION_BINARY_DIR) / "content";
// Used both as a request path and, with a dot in front, as a path below the storage folder.
const std::string kAndroid = "/public/remote_resources/Android/";
const char* kFinished = "✅ Finished loading and switching scenes.";

// Binary mode keeps the bytes as they are, which matters where they are compared with the
// catalogue. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Serves the staged storage; a path in `overrides` is answered by its handler instead (httplib's own
// mount points would win over any handler, so files are served by hand).
void ServeStorage(httplib::Server& s, std::map<std::string, Handler> overrides = {}) {
    // The overrides are moved into the handler because it runs on the server's threads long after
    // this function has returned. Whatever an override captures by reference must therefore
    // outlive the server.
    s.Get(".*", [overrides = std::move(overrides)](const httplib::Request& req, httplib::Response& res) {
        if (auto it = overrides.find(req.path); it != overrides.end()) {
            it->second(req, res);
            return;
        }
        // The request path starts with a slash, and joining an absolute path would discard
        // everything to its left. The dot in front makes it relative.
        const fs::path file = kStaged / "storage" / ("." + req.path);
        std::error_code ec;
        // The error code overload reports a missing file as false instead of throwing, so the
        // client gets a plain 404.
        if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
            res.status = 404;
            return;
        }
        res.set_content(ReadFile(file), "application/octet-stream");
    });
}

// Each test starts its own content source and passes its address to Options. The data and cache
// folders lie below root, so two modules started in one test share a cache, while different tests
// share nothing.
class StartupOverHttp : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder, which keeps the tests of one process apart.
        root = fs::temp_directory_path() / ("companion-http-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    companion::CompanionOptions Options(const std::string& storageBase) {
        companion::CompanionOptions o;
        o.realTime = false;
        o.platform = engine::RuntimePlatform::LinuxEditor;
        o.settings.dataFolder = root / "data";
        o.settings.cacheFolder = root / "cache";
        o.settings.embeddedContentFolder = kStaged;
        o.settings.contentStorageBase = storageBase;
        return o;
    }

    // Runs frames (leaving the peer time to answer) until the line is logged or the budget is spent.
    static bool RunUntil(companion::Companion& c, engine::CaptureLogSink& log, const std::string& line,
                         int frames = 30000) {
        // Ticks before it looks, so at least one frame runs. The full default budget sleeps for
        // nine seconds or more, which gives the peer real time to answer.
        for (int i = 0; i < frames; ++i) {
            c.Tick();
            if (log.Contains(line)) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    static void RunFrames(companion::Companion& c, int frames) {
        for (int i = 0; i < frames; ++i) {
            c.Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    // Every file in the bundle cache, temporary ones included.
    size_t CachedFiles() const {
        size_t n = 0;
        std::error_code ec;
        // The folder may not exist before anything has been downloaded, and that counts as an
        // empty cache.
        if (!fs::exists(root / "cache", ec)) return 0;
        for (const auto& e : fs::recursive_directory_iterator(root / "cache", ec))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    fs::path root;
};

TEST_F(StartupOverHttp, ColdCacheDownloadsThenWarmCacheOnlyQueries) {
    // Counted on the server's threads and read by the test, hence atomic.
    std::atomic<int> bundleRequests{0};
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
            // Catalogue requests are left out, because a warm start may still ask for the
            // catalogue. Returning Unhandled passes the request on to the storage handler.
            if (req.path.find("/catalog_") == std::string::npos) ++bundleRequests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        ServeStorage(s);
    });
    {
        // The block ends the first module before the second opens the same folders. Each run also
        // has its own log, so the second cannot be satisfied by the first run's finishing line.
        engine::ScopedLogCapture log;
        companion::Companion c(Options(server.BaseUrl()));
        ASSERT_TRUE(RunUntil(c, log.sink(), kFinished));
        EXPECT_GT(bundleRequests.load(), 0);
        EXPECT_GT(CachedFiles(), 0u);
    }
    bundleRequests = 0;
    {
        engine::ScopedLogCapture log;
        companion::Companion c(Options(server.BaseUrl()));
        ASSERT_TRUE(RunUntil(c, log.sink(), kFinished));
        EXPECT_EQ(bundleRequests.load(), 0);  // warm: only the size queries, answered from the cache
        EXPECT_TRUE(log->Contains("✅ MainScene is already cached or has no dependencies."));
        // The finishing line can come before the companion has been created in the scene, so a few
        // more frames run first.
        RunFrames(c, 5);
        EXPECT_NE(c.world().Find("BEXO_v4(Clone)"), nullptr);
    }
}

TEST_F(StartupOverHttp, CatalogueThatFailsToLoadStopsInTheBootstrapScene) {
    testing_support::LoopbackHttpServer server([](httplib::Server& s) {
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    });
    engine::ScopedLogCapture log;
    companion::Companion c(Options(server.BaseUrl()));
    // A fixed number of frames, because the test must also show that nothing follows the failure.
    RunFrames(c, 120);
    EXPECT_TRUE(log->ContainsSubstring("Catalog load failed: "));
    EXPECT_EQ(c.world().sceneManager().GetActiveScene()->name(), "BootstrapScene");
    EXPECT_EQ(c.world().sceneManager().GetSceneByName("LoadingScene"), nullptr);
}

TEST_F(StartupOverHttp, FailedCatalogueUpdateWarnsTwiceAndStartUpGoesOn) {
    std::atomic<int> catalogRequests{0};
    const std::string catalog = ReadFile(kStaged / "storage" / ("." + kAndroid + "catalog_1.0.0.json"));
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        ServeStorage(s,
                     {{kAndroid + "catalog_1.0.0.json", [&](const httplib::Request&, httplib::Response& res) {
                           // The first request loads the catalogue and has to succeed, or start-up
                           // would stop in the bootstrap scene. Later requests, which look for an
                           // update, get a 500.
                           if (++catalogRequests == 1) {
                               res.set_content(catalog, "application/json");
                           } else {
                               res.status = 500;
                           }
                       }}});
    });
    engine::ScopedLogCapture log;
    companion::Companion c(Options(server.BaseUrl()));
    ASSERT_TRUE(RunUntil(c, log.sink(), kFinished));
    EXPECT_TRUE(log->ContainsSubstring("Catalog update failed: "));
    EXPECT_TRUE(
        log->Contains("No catalog updates found or update failed; proceeding with existing catalog."));
}

// A bundle whose bytes do not match the catalogue, and one whose transfer the peer drops half-way.
TEST_F(StartupOverHttp, BadOrInterruptedBundleStopsTheBootstrapAndLeavesNothingInTheCache) {
    const std::string original = ReadFile(kStaged / "storage" / ("." + kAndroid + "templates/BEXO_v4.json"));
    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault == 0 ? "hash mismatch" : "dropped transfer");
        // The second fault needs an empty cache again, or bundles kept from the first pass would
        // be reused.
        fs::remove_all(root);
        testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
            ServeStorage(
                s,
                {{kAndroid + "templates/BEXO_v4.json", [&](const httplib::Request&, httplib::Response& res) {
                      if (fault == 0) {
                          std::string tampered = original;
                          // Flipping the lowest bit of the middle byte, such as 0x30 to 0x31,
                          // keeps the length, so only a check of the content can notice.
                          tampered[tampered.size() / 2] ^= 0x01;
                          res.set_content(tampered, "application/json");
                          return;
                      }
                      const size_t half = original.size() / 2;
                      // The full length is announced but only half is sent. For 1000 bytes, the
                      // first call writes 500; the next comes with offset 500 and returns false,
                      // which drops the connection. The provider runs after this handler has
                      // returned, so half is captured by value.
                      res.set_content_provider(original.size(), "application/json",
                                               [&, half](size_t offset, size_t, httplib::DataSink& sink) {
                                                   if (offset >= half) return false;  // hang up mid-body
                                                   sink.write(original.data(), half);
                                                   return true;
                                               });
                  }}});
        });
        engine::ScopedLogCapture log;
        companion::Companion c(Options(server.BaseUrl()));
        // The message goes on after this prefix, so the loop searches for a substring where
        // RunUntil would look for the line.
        for (int i = 0; i < 3000 && !log->ContainsSubstring("Download failed for "); ++i) RunFrames(c, 1);
        EXPECT_TRUE(log->ContainsSubstring("Download failed for "));
        // Gives start-up the chance to go on after the failure, which it must not do.
        RunFrames(c, 30);
        EXPECT_EQ(c.world().sceneManager().GetSceneByName("LoadingScene"), nullptr);
        // Other bundles may have arrived whole; nothing of the bad one, and no temporary file, is left.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root / "cache", ec)) {
            // Finished cache entries have no extension, so a leftover temporary would show by its
            // own. The size check below looks for the half body of the dropped transfer.
            EXPECT_EQ(e.path().extension(), "") << e.path();
            if (e.is_regular_file()) {
                EXPECT_NE(ReadFile(e.path()).size(), original.size() / 2);
            }
        }
    }
}

TEST_F(StartupOverHttp, BundleThatStallsMidTransferIsReportedAfterTheStallSetting) {
    const std::string original = ReadFile(kStaged / "storage" / ("." + kAndroid + "templates/BEXO_v4.json"));
    // Tells the waiting provider on the server's thread that the test is done, so it does not hold
    // up the server's shutdown.
    std::atomic<bool> release{false};
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        ServeStorage(
            s, {{kAndroid + "templates/BEXO_v4.json", [&](const httplib::Request&, httplib::Response& res) {
                     res.set_content_provider(
                         original.size(), "application/json",
                         [&](size_t offset, size_t, httplib::DataSink& sink) {
                             // The first call sends half the bundle and the next one waits in the
                             // loop below, for up to 3000 times 10 ms. Those 30 seconds are well
                             // beyond the stall setting, so the client is the one to give up.
                             if (offset == 0) return sink.write(original.data(), original.size() / 2);
                             // Holds the rest back, connection open, until the client gives up.
                             for (int i = 0; i < 3000 && !release && sink.is_writable(); ++i)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             return false;
                         });
                 }}});
    });
    engine::ScopedLogCapture log;
    auto options = Options(server.BaseUrl());
    options.settings.httpStallSeconds = 1;
    companion::Companion c(options);
    const auto started = std::chrono::steady_clock::now();
    // Sleeps for at least 18 seconds in all, longer than the limit checked below, so a late report
    // fails on its time and not for want of frames.
    for (int i = 0; i < 60000 && !log->ContainsSubstring("Download failed for "); ++i) RunFrames(c, 1);
    release = true;
    EXPECT_TRUE(log->ContainsSubstring("Download failed for "));
    EXPECT_TRUE(log->ContainsSubstring("Transfer stalled: no data for 1 s"));
    // The setting, not the 15 s default, ended the transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
    EXPECT_EQ(c.world().sceneManager().GetSceneByName("LoadingScene"), nullptr);
}

TEST_F(StartupOverHttp, TemporariesOfAWriteCutShortAreSweptAtStart) {
    // The child exits at once and is reaped, which yields the id of a process that certainly
    // existed and is gone. Without the waitpid it would remain as a zombie and its id would still
    // be in use.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    // Leaves without running exit handlers or flushing buffers inherited from the test process.
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    fs::create_directories(root / "data");
    // The name carries the id of the writing process, as in
    // characterCustomization.json.4711.4.tmp. The other file also ends in .tmp but has no such id,
    // and it must be kept.
    const fs::path stale = root / "data" / ("characterCustomization.json." + std::to_string(dead) + ".4.tmp");
    const fs::path foreign = root / "data" / "keep.tmp";
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the module starts.
    std::ofstream(stale) << "{\"half";
    std::ofstream(foreign) << "not ours";
    // No frame is run: the sweep has to happen while the module is being constructed.
    companion::Companion c(Options("file://" + (kStaged / "storage").generic_string()));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(StartupOverHttp, TemplateThatFailsToLoadKeepsTheScenesFromLoading) {
    // A storage whose template is not scene data, with a catalogue that matches its bytes.
    testing_support::ContentStorage storage("broken_template");
    const fs::path staged = kStaged / "storage" / ("." + kAndroid);
    auto bundle = [&](const char* path) { return ReadFile(staged / path); };
    // The first list holds the files, the second their catalogue entries. Both scenes depend on
    // BEXO_v4, which in turn depends on the material. Only the template is replaced, by valid JSON
    // with a number where its data belongs, so it downloads correctly and fails when it is loaded.
    storage.Write({{"scenes/MainScene.json", bundle("scenes/MainScene.json")},
                   {"scenes/FittingRoom_Scene.json", bundle("scenes/FittingRoom_Scene.json")},
                   {"templates/BEXO_v4.json", "{\"template\": 7}"},
                   {"materials/Mat_Default_Body.json", bundle("materials/Mat_Default_Body.json")}},
                  {{"MainScene", "scene", "scenes/MainScene.json", {}, {"BEXO_v4"}},
                   {"FittingRoom_Scene", "scene", "scenes/FittingRoom_Scene.json", {}, {"BEXO_v4"}},
                   {"BEXO_v4", "template", "templates/BEXO_v4.json", {"Template"}, {"Mat_Default_Body"}},
                   {"Mat_Default_Body", "material", "materials/Mat_Default_Body.json", {"Material"}}});
    engine::ScopedLogCapture log;
    companion::Companion c(Options(storage.BaseUrl()));
    RunFrames(c, 200);
    EXPECT_TRUE(log->Contains("❌ Failed to cache template: BEXO_v4"));
    EXPECT_TRUE(log->ContainsSubstring("❌ Download failed for "));
    // The absent line shows that start-up stopped before it began loading scenes, and not part of
    // the way through.
    EXPECT_FALSE(log->Contains("🧠 Loading Multi Scenes"));
    EXPECT_EQ(c.world().sceneManager().GetSceneByName("MainScene"), nullptr);
}

}  // namespace
