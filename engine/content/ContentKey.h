#pragma once
// What the catalogue's operations take as a key: an asset key or a label, as text or as a scene-data
// asset reference (its runtime key).
#include <string>
#include <string_view>

#include "engine/core/ComponentType.h"

namespace engine {

struct ContentKey {
    std::string value;

    ContentKey(std::string key) : value(std::move(key)) {}
    ContentKey(std::string_view key) : value(key) {}
    ContentKey(const char* key) : value(key ? key : "") {}
    ContentKey(const AssetReference& reference) : value(reference.RuntimeKey()) {}
};

}  // namespace engine
