/*
 * Puts a texture from the web or the catalogue on a material, trying the requested picture first
 * and a fallback address second. A successful load goes through Apply, which makes an sRGB copy
 * and keeps it alive for the material. Loads made through LoadWallpaper note their wallpaper in
 * settled_ when they finish, and OnEnable compares that with the host's current one to decide
 * whether to load again. In fitting room mode Start loads a fixed key and OnEnable does nothing.
 */
#include "module/ui/ImageLoader.h"

#include "engine/content/Content.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/TextureDownload.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "module/bridge/InfoFromReact.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(ImageLoader)

namespace {
// A wallpaper address comes from the host: only the web schemes, so that it can never read a local file.
const std::vector<std::string> kHostSchemes = {"http", "https"};
// The fallback comes from the settings, which may point at the embedded storage.
const std::vector<std::string> kFallbackSchemes = {"file", "http", "https"};
}  // namespace

// The fallback address is filled in from the settings at once, so a loader that is given no
// address of its own still has one.
ImageLoader::ImageLoader() : imageUrl(engine::Settings::Current().ContentStorageBase() + kDefaultImagePath) {}
// Defined here because the unique_ptr needs the complete Texture2D to destroy it, and the header
// only declares that type.
ImageLoader::~ImageLoader() = default;

void ImageLoader::Describe(engine::TypeBuilder<ImageLoader>& t) {
    t.Field("imageUrl", &ImageLoader::imageUrl)
        .Field("addressableURl", &ImageLoader::addressableURl)
        .Field("targetRenderer", &ImageLoader::targetRenderer)
        .Field("_isFittingRoom", &ImageLoader::_isFittingRoom)
        .Method("UpdateLobbyBG", &ImageLoader::UpdateLobbyBG)
        .Method("UpdateLobbyBG_Addressables", &ImageLoader::UpdateLobbyBG_Addressables)
        .Method("LoadAddressableAndApplyTexture", &ImageLoader::LoadAddressableWithDefaultFallback);
}

void ImageLoader::Start() {
    // OnEnable returns early until this is set, which leaves the first load to Start.
    started_ = true;
    if (_isFittingRoom) {
        StartCoroutine(LoadAddressableAndApplyTexture(addressableURl, imageUrl));
    } else {
        StartWallpaperLoad();
    }
}

void ImageLoader::OnEnable() {
    // A wallpaper that came while this loader's scene was switched off (the fitting room showing) found no
    // loader to start, and a load under way then was dropped with its scene: the return shows it.
    if (!started_ || _isFittingRoom) return;
    // A wallpaper whose load failed is settled too, so switching the scene on again does not retry
    // it; only a different value starts a load.
    if (InfoFromReact::user::current_lobby_wallpaper != settled_) StartWallpaperLoad();
}

void ImageLoader::StartWallpaperLoad() {
    const std::string& wallpaper = InfoFromReact::user::current_lobby_wallpaper;
    // An empty wallpaper starts nothing and leaves the surface as it is. A value containing "http"
    // is downloaded, one such as "forest" is looked up in the catalogue.
    if (!wallpaper.empty())
        StartCoroutine(LoadWallpaper(wallpaper, wallpaper.find("http") != std::string::npos));
}

// The wallpaper is taken by value: the host's current one may change while the load waits, and the
// name recorded at the end must be the one that was loaded.
engine::Task ImageLoader::LoadWallpaper(std::string wallpaper, bool webAddress) {
    if (webAddress) {
        co_await LoadAndApplyTexture(wallpaper, imageUrl);
    } else {
        co_await LoadAddressableAndApplyTexture(wallpaper, imageUrl);
    }
    // Set only after the load has ended, so a load dropped halfway leaves the old value and
    // OnEnable starts it again.
    settled_ = std::move(wallpaper);
}

void ImageLoader::UpdateLobbyBG() {
    StartCoroutine(LoadWallpaper(InfoFromReact::user::current_lobby_wallpaper, true));
}

// Goes straight to the catalogue load and leaves settled_ as it was, unlike
// LoadAddressableWithDefaultFallback, which records its key.
void ImageLoader::UpdateLobbyBG_Addressables(std::string addressableName) {
    StartCoroutine(LoadAddressableAndApplyTexture(std::move(addressableName), imageUrl));
}

void ImageLoader::LoadAddressableWithDefaultFallback(std::string addressableKey) {
    StartCoroutine(LoadWallpaper(std::move(addressableKey), false));
}

engine::Task ImageLoader::LoadAndApplyTexture(std::string url, std::string fallbackUrl) {
    engine::TextureDownload primary(world().Service<engine::HttpClient>(), url, kHostSchemes);
    co_await primary;
    if (primary.succeeded()) {
        Apply(*primary.texture());
        co_return;
    }
    Log::Error("Primary image load failed: " + primary.error());
    // Without a fallback the surface keeps the picture it has.
    if (fallbackUrl.empty()) co_return;
    engine::TextureDownload fallback(world().Service<engine::HttpClient>(), fallbackUrl, kFallbackSchemes);
    co_await fallback;
    if (fallback.succeeded()) {
        Apply(*fallback.texture());
    } else {
        Log::Error("Fallback image load also failed: " + fallback.error());
    }
}

engine::Task ImageLoader::LoadAddressableAndApplyTexture(std::string addressableKey,
                                                         std::string fallbackUrl) {
    auto handle = engine::Content::LoadAssetAsync<engine::Texture2D>(addressableKey);
    co_await handle;
    // A success status with a null result counts as a failure and goes on to the fallback.
    if (handle.Status() == engine::AsyncOperationStatus::Succeeded && handle.Result()) {
        Apply(*handle.Result());
        // Apply has made its own copy by now, so the catalogue's texture need not stay loaded.
        engine::Content::Release(handle);
        co_return;
    }
    Log::Warning("Addressable texture load failed: " + handle.OperationException());
    if (handle.IsValid()) engine::Content::Release(handle);
    if (fallbackUrl.empty()) co_return;
    // The fallback is an address and not a catalogue key, so it is downloaded even though the
    // first attempt was a catalogue load.
    engine::TextureDownload fallback(world().Service<engine::HttpClient>(), fallbackUrl, kFallbackSchemes);
    co_await fallback;
    if (fallback.succeeded()) {
        Apply(*fallback.texture());
    } else {
        Log::Error("Fallback image load failed: " + fallback.error());
    }
}

void ImageLoader::Apply(const engine::Texture2D& source) {
    if (!targetRenderer) return;
    engine::Material* material = targetRenderer->material();
    if (!material) return;
    // The converted copy replaces the previous picture; the material refers to it, this loader owns it.
    auto converted = source.CopyAsSRGB();
    // The material is pointed at the new texture before the assignment below destroys the old one;
    // in the other order it would briefly refer to a destroyed texture.
    material->setMainTexture(converted.get());
    current_ = std::move(converted);
}
