#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

Scene::Scene(World& world, std::string name, std::string path, int handle)
    : Object(std::move(name)), world_(&world), path_(std::move(path)), handle_(handle) {}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(rootCount());
    for (GameObject* go : Roots()) {
        if (go->IsAlive()) out.push_back(go);
    }
    return out;
}

std::vector<GameObject*>& Scene::Roots() const {
    if (rootHoles_ > 0) {
        std::erase(roots_, nullptr);
        rootHoles_ = 0;
        for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->rootIndex_ = i;
    }
    return roots_;
}

void Scene::AddRoot(GameObject* go) {
    if (go->rootIndex_ < roots_.size() && roots_[go->rootIndex_] == go) return;
    go->rootIndex_ = roots_.size();
    roots_.push_back(go);
}

void Scene::RemoveRoot(GameObject* go) {
    if (go->rootIndex_ >= roots_.size() || roots_[go->rootIndex_] != go) return;
    roots_[go->rootIndex_] = nullptr;
    go->rootIndex_ = static_cast<size_t>(-1);
    ++rootHoles_;
}

}  // namespace engine
