/*
 * Builds live objects from one shared, read-only scene document, so a template can be copied
 * repeatedly. Both overloads let the document create the objects, then rename and return only the
 * first root.
 */
#include "engine/content/ObjectTemplate.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"

namespace engine {

// The base is initialised before the member, so the name is read before `document` is moved away.
ObjectTemplate::ObjectTemplate(std::shared_ptr<const SceneDocument> document)
    : Asset(document ? document->rootName() : std::string()), document_(std::move(document)) {}

ObjectTemplate::~ObjectTemplate() = default;

GameObject* ObjectTemplate::Instantiate(World& world, Transform* parent, bool instantiateInWorldSpace) const {
    std::vector<GameObject*> roots;
    if (parent && instantiateInWorldSpace) {
        roots = document_->Instantiate(world, parent->gameObject()->scene());
        // Created unparented in the parent's scene first, so attaching it with `true` keeps that
        // placement in world space.
        if (!roots.empty()) roots.front()->transform()->SetParent(parent, true);
    } else {
        roots = document_->Instantiate(world, nullptr, parent);
    }
    if (roots.empty()) return nullptr;
    roots.front()->setName(document_->rootName() + "(Clone)");
    return roots.front();
}

GameObject* ObjectTemplate::Instantiate(World& world, Scene* scene) const {
    std::vector<GameObject*> roots = document_->Instantiate(world, scene);
    if (roots.empty()) return nullptr;
    roots.front()->setName(document_->rootName() + "(Clone)");
    return roots.front();
}

}  // namespace engine
