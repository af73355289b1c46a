#pragma once
// An object template loaded from the content catalogue (kind "template"): a parsed template document that
// can be copied into the world any number of times. Owned by the catalogue while a handle keeps it loaded.
#include <memory>
#include <string_view>

#include "engine/core/Asset.h"

namespace engine {

class GameObject;
class Scene;
class SceneDocument;
class Transform;
class World;

class ObjectTemplate final : public Asset {
public:
    static constexpr std::string_view kAssetType = "template";

    // The document must be a template document; the template takes its root's name.
    explicit ObjectTemplate(std::shared_ptr<const SceneDocument> document);
    ~ObjectTemplate() override;

    std::string_view assetType() const override { return kAssetType; }
    const SceneDocument& document() const { return *document_; }

    // A copy named "<name>(Clone)". Under `parent` it takes the template's placement relative to the parent,
    // or, with `instantiateInWorldSpace`, keeps it as its world placement. Without a parent it goes into
    // the active scene.
    GameObject* Instantiate(World& world, Transform* parent = nullptr,
                            bool instantiateInWorldSpace = false) const;
    // A copy placed as a root of `scene` (the active scene when null).
    GameObject* Instantiate(World& world, Scene* scene) const;

private:
    std::shared_ptr<const SceneDocument> document_;
};

}  // namespace engine
