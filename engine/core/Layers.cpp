/*
 * Maps layer names to indices and bit masks, and back, through a table of 32 strings in which an
 * empty string marks an unnamed layer. The table is fetched anew through Names() rather than kept,
 * so answers follow whichever world is current.
 */
#include "engine/core/Layers.h"

#include <array>

#include "engine/core/World.h"

namespace engine {

namespace {
struct LayerNames {
    std::array<std::string, Layers::kCount> names;
    LayerNames() {
        names[0] = "Default";
        names[1] = "TransparentFX";
        names[2] = "Ignore Raycast";
        names[4] = "Water";
        names[5] = "UI";
    }
};

std::array<std::string, Layers::kCount>& Names() {
    if (World* world = World::Current()) return world->Service<LayerNames>().names;
    static LayerNames detached;  // outside any world
    return detached.names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
    auto& names = Names();
    for (int i = 0; i < kCount; ++i) {
        // Without the empty test, looking up an empty name would return 3, the first unnamed
        // layer.
        if (!names[i].empty() && names[i] == name) return i;
    }
    return -1;
}

std::string Layers::LayerToName(int layer) {
    return layer >= 0 && layer < kCount ? Names()[layer] : std::string();
}

bool Layers::Define(int layer, std::string name) {
    if (layer < 8 || layer >= kCount) return false;
    auto& slot = Names()[layer];
    if (!slot.empty() && slot != name) return false;
    slot = std::move(name);
    return true;
}

std::uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // Unknown names add no bit; {"Water", "UI"} gives 16 | 32 = 48.
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}

}  // namespace engine
