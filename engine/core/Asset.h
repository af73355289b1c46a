#pragma once
// Base of loaded content: templates, materials, textures, animation controllers, clips. Owned by whoever
// loaded it (the content catalogue keeps catalogue assets alive until their handles are released); others
// hold Ref<T>. Each concrete type names itself with a static `kAssetType`, used by scene data and the
// catalogue's loaders.
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
public:
    using Object::Object;
    virtual std::string_view assetType() const = 0;
};

}  // namespace engine
