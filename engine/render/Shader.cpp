#include "engine/render/Shader.h"

#include <map>
#include <memory>
#include <string>

#include "engine/core/World.h"

namespace engine {

namespace {
struct ShaderRegistry {
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
};

ShaderRegistry& Registry() {
    if (World* world = World::Current()) return world->Service<ShaderRegistry>();
    // Outside any world; never destroyed, since materials keep plain pointers to their shader.
    static auto* detached = new ShaderRegistry;
    return *detached;
}
}  // namespace

Shader* Shader::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& shaders = Registry().shaders;
    auto it = shaders.find(name);
    if (it == shaders.end()) {
        it = shaders.emplace(std::string(name), std::unique_ptr<Shader>(new Shader(std::string(name)))).first;
    }
    return it->second.get();
}

}  // namespace engine
