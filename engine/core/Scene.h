#pragma once
// A loaded scene: a name, the path it came from and its ordered root objects. Owned by the SceneManager;
// hold a Ref<Scene> to notice an unload.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SiblingList.h"

namespace engine {

class GameObject;
class World;

class Scene final : public Object {
public:
    Scene(World& world, std::string name, std::string path, int handle);

    const std::string& path() const { return path_; }
    int handle() const { return handle_; }
    int buildIndex() const { return buildIndex_; }
    void setBuildIndex(int index) { buildIndex_ = index; }
    bool isLoaded() const { return loaded_ && IsAlive(); }
    bool IsValid() const { return IsAlive(); }
    World& world() const { return *world_; }

    std::vector<GameObject*> GetRootGameObjects() const;
    size_t rootCount() const { return roots_.size(); }

    // Keeps an asset alive for as long as the scene is loaded: the object templates that scene data holds
    // directly live as long as the scene whose objects refer to them.
    void KeepAlive(std::shared_ptr<const Object> asset) { keptAlive_.insert(std::move(asset)); }

private:
    friend class SceneManager;
    friend class World;
    friend class GameObject;
    friend class Transform;

    void AddRoot(GameObject* go);     // O(1)
    void RemoveRoot(GameObject* go);  // O(1)

    World* world_;
    std::string path_;
    int handle_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    SiblingList roots_;
    std::unordered_set<std::shared_ptr<const Object>> keptAlive_;
};

}  // namespace engine
