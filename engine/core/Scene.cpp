/*
 * Keeps a scene's ordered root objects and hands them out as a copy that leaves out roots already
 * marked dead.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"

namespace engine {

Scene::Scene(World& world, std::string name, std::string path, int handle)
    : Object(std::move(name)), world_(&world), path_(std::move(path)), handle_(handle) {}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(rootCount());
    for (GameObject* go : roots_.walk()) {
        if (go->IsAlive()) out.push_back(go);
    }
    return out;
}

// Adding a root that is already listed changes nothing, so it keeps its place in the order.
void Scene::AddRoot(GameObject* go) {
    if (!roots_.Contains(go)) roots_.PushBack(go);
}

void Scene::RemoveRoot(GameObject* go) {
    roots_.Remove(go);
}

}  // namespace engine
