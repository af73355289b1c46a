/*
 * Looks up the current world's ContentCatalogue service, asserting first that a world exists.
 */
#include "engine/content/Content.h"

#include <cassert>

#include "engine/core/World.h"

namespace engine {

ContentCatalogue& Content::Catalogue() {
    World* world = World::Current();
    assert(world && "Content used without a world");
    return world->Service<ContentCatalogue>();
}

}  // namespace engine
