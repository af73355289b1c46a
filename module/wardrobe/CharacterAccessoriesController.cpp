/*
 * Places the chosen template under one of the companion's attachment points and removes what was
 * there. A SpawnX call only schedules the matching SpawningX method, which clears its point and
 * then instantiates whatever `CurrObj` holds at that moment. AssigningBody has to run with the
 * spawned companion before the points lead to it. The per-part methods differ only in the point
 * they pass to the shared Clear and Spawn.
 */
#include "module/wardrobe/CharacterAccessoriesController.h"

#include <deque>
#include <vector>

#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

ENGINE_REGISTER_COMPONENT(CharacterAccessoriesController)

namespace {

using Self = CharacterAccessoriesController;

// Breadth-first, inactive objects included.
engine::Transform* FindPoint(engine::Transform* root, std::string_view name) {
    std::deque<engine::Transform*> queue{root};
    while (!queue.empty()) {
        engine::Transform* current = queue.front();
        queue.pop_front();
        if (current->gameObject()->name() == name) return current;
        for (engine::Transform* child : current->children()) queue.push_back(child);
    }
    return nullptr;
}

}  // namespace

void CharacterAccessoriesController::Describe(engine::TypeBuilder<CharacterAccessoriesController>& t) {
    t.Field("CurrObj", &Self::CurrObj)
        .Field("BEXO_HEAD", &Self::BEXO_HEAD)
        .Field("BEXO_BODY", &Self::BEXO_BODY)
        .Field("BEXO_LEFT_ARMS", &Self::BEXO_LEFT_ARMS)
        .Field("BEXO_LEFT_HAND", &Self::BEXO_LEFT_HAND)
        .Field("BEXO_LEFT_LEGS", &Self::BEXO_LEFT_LEGS)
        .Field("BEXO_RIGHT_ARMS", &Self::BEXO_RIGHT_ARMS)
        .Field("BEXO_RIGHT_HAND", &Self::BEXO_RIGHT_HAND)
        .Field("BEXO_RIGHT_LEGS", &Self::BEXO_RIGHT_LEGS)
        .Field("BEXO_BACK", &Self::BEXO_BACK)
        .Field("BEXO_TAIL", &Self::BEXO_TAIL)
        .Method("SpawnHeadObject", &Self::SpawnHeadObject)
        .Method("SpawnLeftHandObject", &Self::SpawnLeftHandObject)
        .Method("SpawnBackObject", &Self::SpawnBackObject)
        .Method("SpawnTailObject", &Self::SpawnTailObject)
        .Method("SpawningHeadObj", &Self::SpawningHeadObj)
        .Method("SpawningLeftHandObj", &Self::SpawningLeftHandObj)
        .Method("SpawningBackObj", &Self::SpawningBackObj)
        .Method("SpawningTailObj", &Self::SpawningTailObj)
        .Method("ClearHead", &Self::ClearHead)
        .Method("ClearLeftHand", &Self::ClearLeftHand)
        .Method("ClearBACK", &Self::ClearBACK)
        .Method("ClearTAIL", &Self::ClearTAIL)
        .Method("ReceivingNewTemplate", &Self::ReceivingNewTemplate);
}

// Sets four of the ten point members; the body, arm, leg and right hand points are left alone. A
// null companion changes nothing.
void CharacterAccessoriesController::AssigningBody(engine::Transform* companion) {
    if (!companion) return;
    const struct {
        std::string_view name;
        engine::Ref<engine::Transform> Self::*point;
    } points[] = {
        {kHeadPoint, &Self::BEXO_HEAD},
        {kLeftHandPoint, &Self::BEXO_LEFT_HAND},
        {kBackPoint, &Self::BEXO_BACK},
        {kTailPoint, &Self::BEXO_TAIL},
    };
    for (const auto& p : points) {
        if (engine::Transform* found = FindPoint(companion, p.name)) this->*p.point = found;
    }
}

// The string is the name under which Describe registers the method, so a rename has to change
// both. The template is not captured here: if `CurrObj` changes during the delay, the newer one is
// spawned.
void CharacterAccessoriesController::SpawnHeadObject() {
    Invoke("SpawningHeadObj", kSpawnDelaySeconds);
}
void CharacterAccessoriesController::SpawnLeftHandObject() {
    Invoke("SpawningLeftHandObj", kSpawnDelaySeconds);
}
void CharacterAccessoriesController::SpawnBackObject() {
    Invoke("SpawningBackObj", kSpawnDelaySeconds);
}
void CharacterAccessoriesController::SpawnTailObject() {
    Invoke("SpawningTailObj", kSpawnDelaySeconds);
}

// Clears first, since clearing after the spawn would destroy the new accessory as well. With no
// template chosen, the point is still emptied and stays empty.
void CharacterAccessoriesController::SpawningHeadObj() {
    ClearHead();
    Spawn(BEXO_HEAD);
}
void CharacterAccessoriesController::SpawningLeftHandObj() {
    ClearLeftHand();
    Spawn(BEXO_LEFT_HAND);
}
void CharacterAccessoriesController::SpawningBackObj() {
    ClearBACK();
    Spawn(BEXO_BACK);
}
void CharacterAccessoriesController::SpawningTailObj() {
    ClearTAIL();
    Spawn(BEXO_TAIL);
}

// Public and registered by name, so it can also be called without a spawn, as
// AddingTemplateToButton does to take off the head accessory.
void CharacterAccessoriesController::ClearHead() {
    Clear(BEXO_HEAD);
}
void CharacterAccessoriesController::ClearLeftHand() {
    Clear(BEXO_LEFT_HAND);
}
void CharacterAccessoriesController::ClearBACK() {
    Clear(BEXO_BACK);
}
void CharacterAccessoriesController::ClearTAIL() {
    Clear(BEXO_TAIL);
}

void CharacterAccessoriesController::ReceivingNewTemplate(engine::ObjectTemplate* go) {
    CurrObj = go;
}

// Destroys every direct child of the point, whatever put it there, so the points should hold
// nothing but accessories. The point itself stays for the next spawn.
void CharacterAccessoriesController::Clear(const engine::Ref<engine::Transform>& point) {
    engine::Transform* parent = point.get();
    if (!parent) {
        engine::Log::Warning("Parent Transform is not assigned.");
        return;
    }
    // A copy: destroying detaches nothing at once, but the list is not ours to walk while changing it.
    const std::vector<engine::Transform*> children = parent->children();
    for (engine::Transform* child : children) world().Destroy(child->gameObject());
}

void CharacterAccessoriesController::Spawn(const engine::Ref<engine::Transform>& point) {
    const engine::ObjectTemplate* chosen = CurrObj.get();
    // A missing template is an ordinary case and passes without a log, unlike a missing point in
    // Clear.
    if (!chosen) return;
    // Without a point the accessory lands at the top level of the active scene.
    chosen->Instantiate(world(), point.get());
}
