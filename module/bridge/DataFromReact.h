#pragma once
// A component type of the host bridge without fields or behaviour; scenes may carry it.
#include "engine/core/Component.h"

class DataFromReact : public engine::Component {
    ENGINE_COMPONENT(DataFromReact, engine::Component)
};
