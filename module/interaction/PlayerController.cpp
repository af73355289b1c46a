/*
 * Plays footstep feedback and drives the walking flag of an animator. Start looks up the animator
 * and the audio source; the other methods are registered by name in Describe and tolerate missing
 * references, so a companion without sound or dust still walks.
 */
#include "module/interaction/PlayerController.h"

#include "engine/core/Random.h"

ENGINE_REGISTER_COMPONENT(PlayerController)

void PlayerController::Describe(engine::TypeBuilder<PlayerController>& t) {
    t.Field("Steps", &PlayerController::Steps)
        .Field("FootEffect", &PlayerController::FootEffect)
        .Method("PlayFootStep", &PlayerController::PlayFootStep)
        .Method("StartWalking", &PlayerController::StartWalking)
        .Method("EndingWalk", &PlayerController::EndingWalk)
        .Method("EndStep", &PlayerController::EndStep);
}

void PlayerController::Start() {
    // The shipped companion carries this on its root and its state machine on the holder below it.
    animator = GetComponent<engine::Animator>();
    // The children are searched only when this object has no animator of its own.
    if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
    AS = GetComponent<engine::AudioSource>();
}

void PlayerController::PlayFootStep() {
    // An empty list has no valid index to pick, so only the sound is skipped; the dust below still
    // plays.
    if (!Steps.empty()) {
        const auto pick = static_cast<size_t>(engine::Random::Range(0, static_cast<int>(Steps.size()) - 1));
        engine::AudioSource* source = AS.get();
        if (engine::AudioClip* clip = Steps[pick].get(); source && clip) source->PlayOneShot(clip);
    }
    if (engine::ParticleSystem* dust = FootEffect.get()) dust->Play();
}

void PlayerController::StartWalking() {
    SetWalking(true);
}

void PlayerController::EndingWalk() {
    SetWalking(false);
}

// Has the same effect as EndingWalk: both names clear the walking flag, and calling both is
// harmless.
void PlayerController::EndStep() {
    SetWalking(false);
}

void PlayerController::SetWalking(bool walking) {
    if (engine::Animator* a = animator.get()) a->SetBool("isWalking", walking);
}
