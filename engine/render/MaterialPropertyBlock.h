#pragma once
// Per-renderer overrides of material values: set on a renderer, they win over its materials' values of the
// same name without touching the (possibly shared) materials. A value type; renderers keep a copy.
#include "engine/render/MaterialPropertySet.h"

namespace engine {

class MaterialPropertyBlock : public MaterialPropertySet {
public:
    bool isEmpty() const { return empty(); }
};

}  // namespace engine
