/*
 * Offers the content catalogue as static functions, so that calling code need not fetch the
 * service from a world itself. Nothing is stored here: each call looks up the current world again
 * and passes its arguments on. After a change of world, the same call therefore reaches the new
 * world's service.
 */
#pragma once
// The content catalogue of the current world (World::Current()), for module code:
// `engine::Content::LoadAssetAsync<ObjectTemplate>(key)`. Each function forwards to the world's
// ContentCatalogue service; see there for what the operations do. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/ContentCatalogue.h"

namespace engine {

class Content {
public:
    // The current world's service. Calling this without a world is a programming error.
    static ContentCatalogue& Catalogue();

    static AsyncOperationHandle InitializeAsync() { return Catalogue().InitializeAsync(); }
    static AsyncHandle<std::string> LoadContentCatalogAsync(const std::string& url) {
        return Catalogue().LoadContentCatalogAsync(url);
    }
    static AsyncHandle<std::vector<std::string>> CheckForCatalogUpdates() {
        return Catalogue().CheckForCatalogUpdates();
    }
    // The list is taken by value and moved on, so a caller passing a temporary pays for no copy.
    static AsyncHandle<std::vector<std::string>> UpdateCatalogs(std::vector<std::string> ids = {}) {
        return Catalogue().UpdateCatalogs(std::move(ids));
    }
    static AsyncHandle<std::int64_t> GetDownloadSizeAsync(const ContentKey& keyOrLabel) {
        return Catalogue().GetDownloadSizeAsync(keyOrLabel);
    }
    static AsyncOperationHandle DownloadDependenciesAsync(const ContentKey& keyOrLabel) {
        return Catalogue().DownloadDependenciesAsync(keyOrLabel);
    }
    // Catalogue() does not depend on T, so the call below needs no "template" keyword before the
    // name.
    template <class T>
    static AsyncHandle<T*> LoadAssetAsync(const ContentKey& key) {
        return Catalogue().LoadAssetAsync<T>(key);
    }
    template <class T>
    static AsyncHandle<std::vector<T*>> LoadAssetsAsync(const ContentKey& label,
                                                        std::function<void(T*)> perItem = {}) {
        return Catalogue().LoadAssetsAsync<T>(label, std::move(perItem));
    }
    // The arguments are all passed on explicitly, so the defaults written here are the ones that
    // apply to callers of Content, whatever the service declares for itself.
    static AsyncHandle<SceneInstance> LoadSceneAsync(const ContentKey& key,
                                                     LoadSceneMode mode = LoadSceneMode::Single,
                                                     bool activateOnLoad = true, int priority = 100) {
        return Catalogue().LoadSceneAsync(key, mode, activateOnLoad, priority);
    }
    static AsyncHandle<GameObject*> InstantiateAsync(const ContentKey& key, Transform* parent = nullptr,
                                                     bool instantiateInWorldSpace = false) {
        return Catalogue().InstantiateAsync(key, parent, instantiateInWorldSpace);
    }
    static bool ReleaseInstance(GameObject* instance) { return Catalogue().ReleaseInstance(instance); }
    // Goes to the world that is current now, which need not be the one that was current when the
    // handle was made.
    static void Release(const AsyncOperationHandle& handle) { Catalogue().Release(handle); }
    static bool ClearCache() { return Catalogue().ClearCache(); }
    static bool HasKey(std::string_view key) { return Catalogue().HasKey(key); }
    static std::vector<std::string> Keys() { return Catalogue().Keys(); }
};

}  // namespace engine
