#pragma once
// The walking companion's footsteps (a random step sound and the foot dust) and its "isWalking" animation
// switch.
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/render/ParticleSystem.h"

class PlayerController : public engine::Component {
    ENGINE_COMPONENT(PlayerController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PlayerController>& t);

    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::AudioSource> AS;
    std::vector<engine::Ref<engine::AudioClip>> Steps;
    engine::Ref<engine::ParticleSystem> FootEffect;
    // Written by the chat mode together with its own flag.
    bool _isChat = false;

    void Start() override;

    // The body animation's footstep event.
    void PlayFootStep();
    void StartWalking();
    void EndingWalk();
    void EndStep();

private:
    void SetWalking(bool walking);
};
