#pragma once
// Accessories on "FittingRoomController" of the fitting room: single objects from templates that the
// scene's buttons hold directly, put at the companion's head, left hand, back or tail. Each spawn runs
// 0.3 s after it is asked for and first empties its point, so a point holds the accessory spawned last.
// The points are the companion's; it hands them over when it is spawned (AssigningBody).
#include <string_view>

#include "engine/core/Component.h"

namespace engine {
class ObjectTemplate;
}

class CharacterAccessoriesController : public engine::Component {
    ENGINE_COMPONENT(CharacterAccessoriesController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CharacterAccessoriesController>& t);

    static constexpr float kSpawnDelaySeconds = 0.3f;
    // The companion's attachment points, by object name.
    static constexpr std::string_view kHeadPoint = "Accessory_Head";
    static constexpr std::string_view kLeftHandPoint = "Accessory_LeftHand";
    static constexpr std::string_view kBackPoint = "Accessory_Back";
    static constexpr std::string_view kTailPoint = "Accessory_Tail";

    engine::Ref<engine::ObjectTemplate> CurrObj;
    engine::Ref<engine::Transform> BEXO_HEAD;
    engine::Ref<engine::Transform> BEXO_BODY;
    engine::Ref<engine::Transform> BEXO_LEFT_ARMS;
    engine::Ref<engine::Transform> BEXO_LEFT_HAND;
    engine::Ref<engine::Transform> BEXO_LEFT_LEGS;
    engine::Ref<engine::Transform> BEXO_RIGHT_ARMS;
    engine::Ref<engine::Transform> BEXO_RIGHT_HAND;
    engine::Ref<engine::Transform> BEXO_RIGHT_LEGS;
    engine::Ref<engine::Transform> BEXO_BACK;
    engine::Ref<engine::Transform> BEXO_TAIL;

    // Takes the attachment points from the spawned companion (points it lacks stay as they were).
    void AssigningBody(engine::Transform* companion);

    void SpawnHeadObject();
    void SpawnLeftHandObject();
    void SpawnBackObject();
    void SpawnTailObject();
    void SpawningHeadObj();
    void SpawningLeftHandObj();
    void SpawningBackObj();
    void SpawningTailObj();
    void ClearHead();
    void ClearLeftHand();
    void ClearBACK();
    void ClearTAIL();
    void ReceivingNewTemplate(engine::ObjectTemplate* go);

private:
    void Clear(const engine::Ref<engine::Transform>& point);
    void Spawn(const engine::Ref<engine::Transform>& point);
};
