#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

Scene::Scene(World& world, std::string name, std::string path, int handle)
    : Object(std::move(name)), world_(&world), path_(std::move(path)), handle_(handle) {}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (GameObject* go : roots_) {
        if (go && go->IsAlive()) out.push_back(go);
    }
    return out;
}

void Scene::AddRoot(GameObject* go) {
    if (std::find(roots_.begin(), roots_.end(), go) == roots_.end()) roots_.push_back(go);
}

void Scene::RemoveRoot(GameObject* go) { std::erase(roots_, go); }

}  // namespace engine
