/*
 * Checks where ImageLoader gets its picture and where it puts it. The fixture offers pictures over
 * a loopback HTTP server and through a content catalogue, while the host's choice comes in through
 * the static current_lobby_wallpaper, which a test sets before it creates the loader. Loading
 * moves on as the world is stepped, so most tests call Run until a texture or a log line appears.
 * The failure tests follow the way from the first address to the default picture and check that a
 * failed load leaves the shown texture in place.
 */
#include "module/ui/ImageLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/AssetLoaders.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "module/bridge/InfoFromReact.h"
#include "support/ContentStorage.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, which is why SetUp checks the
// default picture.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pictures below are read during static initialisation, before a test runs. This path has to
// stay above them, since such variables are initialised in the order of their definition.
const fs::path kStorage = fs::path(COMPANION_BINARY_DIR) / "content/storage/public/remote_resources";
const std::string kDefaultPng = ReadFile(kStorage / "lobby_background/system/background1.png");  // 64 x 64
const std::string kScenePng = ReadFile(kStorage / "lobby_background/system/background1_scene1.png");

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops here when the content folder has not been built, instead of letting the tests fail
        // later for a less obvious reason.
        ASSERT_FALSE(kDefaultPng.empty());
        // The catalogue key is the same text as the file's path, and the type "texture" has to
        // match the name the loader is registered under below.
        storage.Write({{"ui/background/lobby/gradient_lightblue.png",
                        ReadFile(kStorage / "Android/ui/background/lobby/gradient_lightblue.png")}},
                      {{"ui/background/lobby/gradient_lightblue.png", "texture",
                        "ui/background/lobby/gradient_lightblue.png"}});
        auto& content = world.Service<engine::ContentCatalogue>();
        content.SetCacheFolder(storage.cache());
        content.RegisterLoader("texture", engine::LoadTextureAsset);
        auto catalog = content.LoadContentCatalogAsync(storage.CatalogUrl());
        // The catalogue must be in before a test asks for a key, or the lookup would fail for the
        // wrong reason.
        Run([&] { return catalog.IsDone(); });
        ASSERT_EQ(catalog.Status(), engine::AsyncOperationStatus::Succeeded);
        // A static outlives the test that set it, so it is cleared before and after each one.
        InfoFromReact::user::current_lobby_wallpaper.clear();
        material =
            std::make_unique<engine::Material>("Mat_Background", engine::Shader::Find("Companion/Unlit"));
    }
    void TearDown() override { InfoFromReact::user::current_lobby_wallpaper.clear(); }

    // A background surface with its loader; the loader starts with the next frame.
    ImageLoader* MakeLoader(const std::string& fallback) {
        engine::GameObject* go = world.CreateGameObject("Background");
        // Kept inactive while it is put together, so that the loader starts with its renderer,
        // material and default address in place.
        go->SetActive(false);
        auto* renderer = go->AddComponent<engine::MeshRenderer>();
        renderer->setSharedMaterial(material.get());
        auto* loader = go->AddComponent<ImageLoader>();
        loader->targetRenderer = renderer;
        loader->imageUrl = fallback;
        go->SetActive(true);
        return loader;
    }

    // Steps the world until done holds and sleeps in between to give work on other threads some
    // time. It returns without a word when the frames run out, so the caller must check the
    // outcome itself. The default of 20000 frames with 200 microseconds of sleep waits at least 4
    // seconds.
    void Run(const std::function<bool()>& done, int frames = 20000) {
        for (int i = 0; i < frames && !done(); ++i) {
            world.Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // 0 stands for no texture, so a failed load shows up as a wrong width and not as a null
    // dereference.
    static int Width(ImageLoader* l) { return l->currentTexture() ? l->currentTexture()->width() : 0; }

    // Declared before the world: the world's HTTP client closes its kept-alive connections first.
    testing_support::LoopbackHttpServer server{[](httplib::Server& s) {
        s.Get("/wallpaper.png",
              [](const httplib::Request&, httplib::Response& r) { r.set_content(kScenePng, "image/png"); });
        s.Get("/default.png",
              [](const httplib::Request&, httplib::Response& r) { r.set_content(kDefaultPng, "image/png"); });
        s.Get("/missing.png", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    }};
    // Also declared before the world, so the cache folder outlives the catalogue that works in it.
    testing_support::ContentStorage storage{"image_loader"};
    engine::World world;
    std::unique_ptr<engine::Material> material;
};

TEST_F(ImageLoaderTest, WebWallpaperIsConvertedAndPutOnTheSurfaceMaterial) {
    InfoFromReact::user::current_lobby_wallpaper = server.Url("/wallpaper.png");
    ImageLoader* loader = MakeLoader(server.Url("/default.png"));
    Run([&] { return loader->currentTexture() != nullptr; });
    ASSERT_NE(loader->currentTexture(), nullptr);
    EXPECT_TRUE(loader->currentTexture()->isSRGB());
    // material() is the renderer's own instance, so the picture does not spread to other renderers
    // that use the shared material.
    EXPECT_EQ(loader->targetRenderer->material()->mainTexture(), loader->currentTexture());
    EXPECT_EQ(material->mainTexture(), nullptr);  // the shared material is left alone
}

TEST_F(ImageLoaderTest, FailingWebWallpaperFallsBackToTheDefault) {
    engine::ScopedLogCapture log;
    InfoFromReact::user::current_lobby_wallpaper = server.Url("/missing.png");
    ImageLoader* loader = MakeLoader(server.Url("/default.png"));
    Run([&] { return loader->currentTexture() != nullptr; });
    // 64 is the width of the default picture, and the missing address serves no picture at all.
    EXPECT_EQ(Width(loader), 64);
    EXPECT_TRUE(log->ContainsSubstring("Primary image load failed: "));
    // One error for the wallpaper; the fallback that worked adds none.
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
}

TEST_F(ImageLoaderTest, CatalogueKeyLoadsTheTextureAndAMissingKeyFallsBack) {
    InfoFromReact::user::current_lobby_wallpaper = "ui/background/lobby/gradient_lightblue.png";
    // Without a default address, the texture can only have come through the catalogue.
    ImageLoader* loader = MakeLoader("");
    Run([&] { return loader->currentTexture() != nullptr; });
    ASSERT_NE(loader->currentTexture(), nullptr);

    // Capturing begins after the successful load, so the counts below cover the failures alone.
    engine::ScopedLogCapture log;
    engine::Texture2D* before = loader->currentTexture();
    loader->UpdateLobbyBG_Addressables("ui/background/lobby/nothing.png");
    // The default now answers 404 too, so the second call fails at both steps while the first call
    // has no fallback to try.
    loader->imageUrl = server.Url("/missing.png");
    loader->LoadAddressableWithDefaultFallback("ui/background/lobby/nothing.png");
    Run([&] { return log->ContainsSubstring("Fallback image load failed: "); });
    // One warning per failed catalogue load (the catalogue also logs each failure itself).
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Warning), 2u);
    EXPECT_EQ(log->Count("Fallback image load failed: HTTP/1.1 404 Not Found"), 1u);
    EXPECT_EQ(loader->currentTexture(), before);  // failures leave the previous picture
}

TEST_F(ImageLoaderTest, HostAddressesReadNothingLocal) {
    engine::ScopedLogCapture log;
    const fs::path local = storage.root() / "secret.png";
    std::ofstream(local, std::ios::binary) << kScenePng;
    // The file exists and holds a real picture, so a null texture shows that the address was
    // refused and not that nothing was there.
    InfoFromReact::user::current_lobby_wallpaper = "file://" + local.generic_string() + "?http";
    ImageLoader* loader = MakeLoader("");
    Run([&] { return log->ContainsSubstring("Primary image load failed: "); });
    EXPECT_TRUE(log->ContainsSubstring("Primary image load failed: "));
    EXPECT_EQ(loader->currentTexture(), nullptr);
}

TEST_F(ImageLoaderTest, FittingRoomLoaderIgnoresTheHostWallpaper) {
    InfoFromReact::user::current_lobby_wallpaper = server.Url("/wallpaper.png");
    // Built by hand and not with MakeLoader, because the fitting room flag and the catalogue key
    // must be set before the object becomes active.
    engine::GameObject* go = world.CreateGameObject("Background");
    go->SetActive(false);
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    renderer->setSharedMaterial(material.get());
    auto* loader = go->AddComponent<ImageLoader>();
    loader->targetRenderer = renderer;
    loader->_isFittingRoom = true;
    loader->addressableURl = "ui/background/lobby/gradient_lightblue.png";
    loader->imageUrl.clear();
    go->SetActive(true);
    Run([&] { return loader->currentTexture() != nullptr; });
    ASSERT_NE(loader->currentTexture(), nullptr);
    EXPECT_EQ(loader->currentTexture()->width(), 64);
}

TEST_F(ImageLoaderTest, NoWallpaperYetLoadsNothingAtStart) {
    ImageLoader* loader = MakeLoader(server.Url("/default.png"));
    // There is no event to wait for when nothing should happen, so a fixed third of a second
    // passes (20 / 60). The default address is valid, yet an empty wallpaper must not trigger it.
    for (int i = 0; i < 20; ++i) world.Step(1.0 / 60);
    EXPECT_EQ(loader->currentTexture(), nullptr);
}

}  // namespace
