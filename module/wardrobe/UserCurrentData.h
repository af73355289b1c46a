#pragma once
// A component with no fields and no behaviour; scenes may carry it.
#include "engine/core/Component.h"

class UserCurrentData : public engine::Component {
    ENGINE_COMPONENT(UserCurrentData, engine::Component)
};
