#pragma once
// Scene data: scenes and object templates as JSON documents.
//
//   scene:    {"scene": "MainScene", "objects": [ <object>, ... ]}
//   template: {"template": <object>}
//   object:   {"name": "BEXO_v4", "tag": "Player", "layer": 0 | "UI", "active": true,
//              "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees) | {"x":..,"y":..,"z":..,"w":..},
//              "scale": [x,y,z],
//              "components": [{"type": "SceneController", "enabled": true, "fields": {"memoryThresholdMB":
//              4000}}], "children": [ <object>, ... ]}
//
// Field values follow the field's declared type. References name objects by path from a root of the same
// document ("BEXO_v4/BEXO_Holder"); a component reference names the object, and the field's type picks the
// component (or {"object": path, "component": "TypeName"}); assets are named by key and resolved through the
// AssetSource. A document is parsed and checked completely before anything is created: an error gives one
// message naming the file, the object path and the field, and nothing is loaded.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneManager.h"

namespace engine {

class Object;
class GameObject;
class Scene;
class Transform;
class World;

// Finds loaded assets by type and key for asset fields (the content catalogue implements it).
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual Object* FindAsset(std::string_view assetType, std::string_view key) const = 0;
};

class SceneDocument {
public:
    ~SceneDocument();
    SceneDocument(const SceneDocument&) = delete;
    SceneDocument& operator=(const SceneDocument&) = delete;

    // Null with `error` set when the text is not a valid scene or template document.
    static std::shared_ptr<SceneDocument> Parse(std::string_view text, std::string fileName,
                                                std::string& error, const AssetSource* assets = nullptr);
    static std::shared_ptr<SceneDocument> ParseFile(const std::string& path, std::string& error,
                                                    const AssetSource* assets = nullptr);

    bool isTemplate() const;
    const std::string& sceneName() const;
    const std::string& fileName() const;
    // The template root's name (templates) or the first root's name.
    const std::string& rootName() const;
    size_t objectCount() const;

    // Creates the document's objects, placed in `scene` (or under `parent`), with every field set before
    // any Awake runs. Returns the roots in document order.
    std::vector<GameObject*> Instantiate(World& world, Scene* scene, Transform* parent = nullptr) const;
    // A builder for SceneManager::LoadSceneAsync.
    SceneBuilder Builder(World& world) const;

private:
    struct Impl;
    SceneDocument();
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
