#pragma once
// Layer names and masks, the current world's. The first layers carry the usual built-in names; the app
// names more.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class Layers {
public:
    static constexpr int kCount = 32;
    // -1 when the name is unknown.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    // Names a user layer (8..31); returns false when the slot is taken by another name.
    static bool Define(int layer, std::string name);
    static std::uint32_t GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
