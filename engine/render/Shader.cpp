#include "engine/render/Shader.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

Shader* Shader::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    // Never destroyed: materials keep plain pointers to their shader.
    static auto* registry = new std::map<std::string, std::unique_ptr<Shader>, std::less<>>;
    auto it = registry->find(name);
    if (it == registry->end()) {
        it = registry->emplace(std::string(name), std::unique_ptr<Shader>(new Shader(std::string(name))))
                 .first;
    }
    return it->second.get();
}

}  // namespace engine
