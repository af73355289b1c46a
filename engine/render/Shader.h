#pragma once
// A shader known by name. There is no GPU program behind it: materials carry their properties
// themselves, and the shader is the name the content and the code agree on. Each world has a registry
// that makes one on first request and keeps it as long as the world lives.
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class Shader final : public Object {
public:
    // The shader of that name, created on first request; null for an empty name. Main thread only.
    static Shader* Find(std::string_view name);

private:
    explicit Shader(std::string name) : Object(std::move(name)) {}
};

}  // namespace engine
