#pragma once
// The content catalogue, a world service (`world.Service<ContentCatalogue>()`; module code goes through the
// `Content` facade). It loads catalogue files (see CatalogueFile), keeps a verified, content-addressed
// download cache of their bundles (see BundleCache), and loads assets, labelled groups, scenes and template
// instances out of them. Every operation returns a handle at once and does its work inside later frames
// (a hook at the start of the frame, after the HTTP client's poll, and one after the frame tasks), so
// completions and callbacks always arrive on the main thread, never during the call that asked.
//
// Bundles come from "<catalogue's folder>/<bundle path>" (file://, http:// or https://) through the world's
// HTTP client into a temporary file of the cache folder, capped at the declared size; the size and SHA-256
// are checked and the file is renamed into place. Anything else leaves nothing in the cache.
//
// Ownership: loaded assets belong to the catalogue and stay loaded while any unreleased operation holds
// them (an asset's dependencies stay loaded with it); Release drops an operation's hold. Instances made by
// InstantiateAsync are tracked: ReleaseInstance (or Release of their handle) destroys them, and a tracked
// instance or scene that is destroyed or unloaded by other means releases its hold by itself.
// Each operation is one coroutine that reads straight through its steps. Failures never throw: the handle
// fails with an error kind and a clear text, which is also logged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/AsyncHandle.h"
#include "engine/content/AsyncOperationHandle.h"
#include "engine/content/ContentKey.h"
#include "engine/core/Asset.h"
#include "engine/core/SceneManager.h"

namespace engine {

class CatalogueFile;
class GameObject;
class Transform;
class World;

class ContentCatalogue {
public:
    // Makes an asset of a registered kind from its bundle's bytes; null with `error` set when the bytes do
    // not make one. The asset's assetType() should be the kind; an unnamed asset is named after its key.
    using Loader = std::function<std::unique_ptr<Asset>(std::string_view bytes, const std::string& key,
                                                        std::string& error)>;

    // Where the catalogue file lives under the content storage's base address.
    static constexpr std::string_view kCatalogPath = "/public/remote_resources/Android/catalog_1.0.0.json";

    explicit ContentCatalogue(World& world);
    ~ContentCatalogue();
    ContentCatalogue(const ContentCatalogue&) = delete;
    ContentCatalogue& operator=(const ContentCatalogue&) = delete;

    // The settings' content storage base address + kCatalogPath.
    static std::string DefaultCatalogUrl();

    // The cache folder comes from the settings; bundles live in its "bundles" folder.
    void SetCacheFolder(std::filesystem::path folder);
    std::filesystem::path cacheFolder() const;

    // Built in: "template" (ObjectTemplate) and "scene" (loaded with LoadSceneAsync only).
    void RegisterLoader(std::string kind, Loader loader);

    // Prepares the cache folder (and drops temporary files left by interrupted runs).
    AsyncOperationHandle InitializeAsync();
    // Result: the catalogue's id (its URL). Loading the same URL again replaces that catalogue.
    AsyncHandle<std::string> LoadContentCatalogAsync(const std::string& url);
    // Result: the ids of loaded catalogues whose file at their address has changed.
    AsyncHandle<std::vector<std::string>> CheckForCatalogUpdates();
    // Fetches the given catalogues again (all when empty) and replaces each one that changed and parses.
    // One that fails keeps its loaded version and fails the operation. Result: the ids replaced.
    AsyncHandle<std::vector<std::string>> UpdateCatalogs(std::vector<std::string> ids = {});

    // Bytes of the bundles the key (or every asset carrying the label) needs that are not in the cache.
    AsyncHandle<std::int64_t> GetDownloadSizeAsync(const ContentKey& keyOrLabel);
    // Downloads those bundles; progress is bytes received / bytes needed.
    AsyncOperationHandle DownloadDependenciesAsync(const ContentKey& keyOrLabel);

    template <class T>
    AsyncHandle<T*> LoadAssetAsync(const ContentKey& key) {
        return AsyncHandle<T*>(LoadAssetUntyped(key, AssetTypeOf<T>()));
    }
    // Every asset carrying the label whose kind is T's type; `perItem` is called for each, in catalogue
    // order, before the handle completes.
    template <class T>
    AsyncHandle<std::vector<T*>> LoadAssetsAsync(const ContentKey& label,
                                                 std::function<void(T*)> perItem = {}) {
        std::function<void(Asset*)> each;
        if (perItem) {
            each = [perItem = std::move(perItem)](Asset* asset) {
                if (auto* typed = dynamic_cast<T*>(asset)) perItem(typed);
            };
        }
        return AsyncHandle<std::vector<T*>>(LoadAssetsUntyped(label, AssetTypeOf<T>(), std::move(each)));
    }
    // The scene takes its name from its document. The handle holds the scene's dependencies until it is
    // released or the scene is unloaded.
    AsyncHandle<SceneInstance> LoadSceneAsync(const ContentKey& key,
                                              LoadSceneMode mode = LoadSceneMode::Single,
                                              bool activateOnLoad = true, int priority = 100);
    // A tracked copy of a template named "<name>(Clone)" (see ObjectTemplate::Instantiate for placement).
    AsyncHandle<GameObject*> InstantiateAsync(const ContentKey& key, Transform* parent = nullptr,
                                              bool instantiateInWorldSpace = false);
    // Destroys a tracked instance and releases its hold; false (nothing done) for any other object.
    bool ReleaseInstance(GameObject* instance);
    // Makes every copy of the handle invalid and drops what it held; an unfinished operation is abandoned.
    void Release(const AsyncOperationHandle& handle);
    // Removes every cached bundle (downloads in flight go on). Loaded assets stay loaded.
    bool ClearCache();

    bool HasKey(std::string_view key) const;
    // Every asset key of the loaded catalogues, in load order without repeats.
    std::vector<std::string> Keys() const;
    std::vector<std::string> CatalogIds() const;
    // The parsed file of a loaded catalogue (null when not loaded); loads of the same bytes share one.
    std::shared_ptr<const CatalogueFile> Catalog(std::string_view id) const;

    // The type-erased forms; an empty asset type accepts any kind but scenes.
    AsyncOperationHandle LoadAssetUntyped(const ContentKey& key, std::string_view assetType);
    AsyncOperationHandle LoadAssetsUntyped(const ContentKey& label, std::string_view assetType,
                                           std::function<void(Asset*)> perItem);

private:
    template <class T>
    static constexpr std::string_view AssetTypeOf() {
        if constexpr (requires { T::kAssetType; }) {
            return T::kAssetType;
        } else {
            return {};
        }
    }

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
