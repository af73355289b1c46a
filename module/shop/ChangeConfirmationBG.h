#pragma once
// On a purchasable item button: a tap hands the item's picture, name and five purchase codes to the
// confirmation panel on "FittingRoomController" (the panel itself is shown by controls bound in the scene).
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Button;
class Texture2D;
}  // namespace engine
class PurchasingCostumeController;

class ChangeConfirmationBG : public engine::Component {
    ENGINE_COMPONENT(ChangeConfirmationBG, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChangeConfirmationBG>& t);

    engine::Ref<engine::Button> currBtn;
    engine::Ref<PurchasingCostumeController> purchasingCostumeController;
    engine::Ref<engine::Texture2D> BG;
    std::string Name;
    // Product, price, currency type, status, obtained type.
    int prod_id = 0;
    int curr_value = 0;
    int curr_type_id = 0;
    int stat_id = 0;
    int obtain_id = 0;
    std::string type;

    void Start() override;
    void OnDestroy() override;

private:
    std::vector<int> listeners_;
};
