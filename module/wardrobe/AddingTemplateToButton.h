#pragma once
// An accessory button: a tap chooses the accessory template it holds on the accessories controller of
// "FittingRoomController" (controls bound in the scene then spawn it). A button marked `_isEmpty` chooses
// nothing; its `EmptyTemplate` removes the head accessory when the button is tagged "Head".
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Button;
class ObjectTemplate;
}  // namespace engine
class CharacterAccessoriesController;

class AddingTemplateToButton : public engine::Component {
    ENGINE_COMPONENT(AddingTemplateToButton, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AddingTemplateToButton>& t);

    engine::Ref<engine::Button> currBtn;
    engine::Ref<engine::ObjectTemplate> TargetObj;
    engine::Ref<CharacterAccessoriesController> CAC;
    bool _isEmpty = false;

    void Awake() override;
    void OnDestroy() override;

    void UpdatingTemplate(engine::ObjectTemplate* go);
    void EmptyTemplate();

private:
    int listener_ = -1;
};
