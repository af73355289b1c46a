/*
 * Registers shared assets by string key and looks templates up again, with static maps so that one
 * scene can fill them and another read them. Null assets are refused on entry.
 */
#include "module/scenes/AssetCacheManager.h"

#include "engine/content/Content.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/render/Material.h"

void AssetCacheManager::CacheTemplate(const std::string& key, engine::ObjectTemplate* objectTemplate) {
    if (!objectTemplate) return;
    auto it = Templates.find(key);
    // An entry whose template was unloaded no longer counts as registered.
    if (it != Templates.end() && it->second) return;
    Templates[key] = engine::Ref<engine::ObjectTemplate>(objectTemplate);
}

void AssetCacheManager::CacheMaterial(const std::string& key, engine::Material* material) {
    if (!material) return;
    auto it = Materials.find(key);
    if (it != Materials.end() && it->second) return;
    Materials[key] = engine::Ref<engine::Material>(material);
}

engine::ObjectTemplate* AssetCacheManager::GetTemplate(const std::string& key) {
    auto it = Templates.find(key);
    // Null means either an unknown key or an entry whose template has been unloaded. Using find
    // instead of [] keeps a query from adding an empty entry.
    return it == Templates.end() ? nullptr : it->second.get();
}

bool AssetCacheManager::HasTemplate(const std::string& key) {
    return GetTemplate(key) != nullptr;
}
