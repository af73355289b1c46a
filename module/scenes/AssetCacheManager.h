#pragma once
// Process-wide caches of object templates (by runtime key) and materials (by name). The first registration
// of a key wins; nothing is removed. The maps do not own the assets: the loader's handles keep them loaded.
#include <map>
#include <string>

#include "engine/core/Object.h"

namespace engine {
class Material;
class ObjectTemplate;
}  // namespace engine

class AssetCacheManager {
public:
    static inline std::map<std::string, engine::Ref<engine::ObjectTemplate>> Templates;
    static inline std::map<std::string, engine::Ref<engine::Material>> Materials;

    static void CacheTemplate(const std::string& key, engine::ObjectTemplate* objectTemplate);
    static void CacheMaterial(const std::string& key, engine::Material* material);
    static engine::ObjectTemplate* GetTemplate(const std::string& key);
    static bool HasTemplate(const std::string& key);
};
