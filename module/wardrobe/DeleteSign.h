#pragma once
// A sign that shows for one second: its scene object is destroyed 1 s after the component starts.
#include "engine/core/Component.h"

class DeleteSign : public engine::Component {
    ENGINE_COMPONENT(DeleteSign, engine::Component)

public:
    static constexpr float kLifetimeSeconds = 1;

    void Start() override;
};
