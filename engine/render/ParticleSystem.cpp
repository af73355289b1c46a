/*
 * Keeps a particle effect as a list of ages and a small state machine. The public calls fan out
 * over the hierarchy and land in the Self methods, which change the state. Update does the rest
 * each frame: it ages and removes particles, then turns elapsed time into new ones through Emit.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ParticleSystem)

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("loop", &ParticleSystem::loop)
        .Field("duration", &ParticleSystem::duration)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("maxParticles", &ParticleSystem::maxParticles);
}

template <class Fn>
void ParticleSystem::ForEach(bool withChildren, Fn&& fn) {
    // Without a game object there is no hierarchy to walk, so the call acts on this system alone.
    if (!withChildren || !gameObject()) {
        fn(*this);
        return;
    }
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) fn(*ps);
}

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.PlaySelf(); });
}

void ParticleSystem::Pause(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.PauseSelf(); });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForEach(withChildren, [behavior](ParticleSystem& ps) { ps.StopSelf(behavior); });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        ps.ages_.clear();
        ps.emitCarry_ = 0;
    });
}

// Resuming keeps the cycle time and the emission carry, while a start from stopped resets both. A
// system already playing is left alone, even when its cycle has ended and its last particles are
// living out.
void ParticleSystem::PlaySelf() {
    if (state_ == State::Paused) {
        state_ = State::Playing;
        return;
    }
    if (state_ == State::Playing) return;
    state_ = State::Playing;
    emitting_ = true;
    time_ = 0;
    emitCarry_ = 0;
}

void ParticleSystem::PauseSelf() {
    if (state_ == State::Playing) state_ = State::Paused;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
    state_ = State::Stopped;
    emitting_ = false;
    time_ = 0;
    emitCarry_ = 0;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ages_.clear();
}

void ParticleSystem::Emit(int count) {
    // Room is held at zero or more because clamp needs its bounds in order, and maxParticles may
    // have been lowered below the living count. With 995 of 1000 alive, Emit(10) adds 5. Appending
    // at the end keeps the ages oldest first.
    const int room = std::max(0, maxParticles - particleCount());
    ages_.insert(ages_.end(), static_cast<size_t>(std::clamp(count, 0, room)), 0.0f);
}

void ParticleSystem::OnEnable() {
    // Later activations do not start the effect again; playOnAwake counts for the first one.
    if (everEnabled_) return;
    everEnabled_ = true;
    if (playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    if (state_ == State::Playing) StopSelf(ParticleSystemStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::Update() {
    if (state_ == State::Paused) return;
    const float dt = world().time().deltaTime;
    for (float& age : ages_) age += dt;
    std::erase_if(ages_, [this](float age) { return age >= startLifetime; });
    // Tested after the ageing above, so particles left by a stop without clearing still grow old
    // and vanish.
    if (state_ != State::Playing) return;

    if (emitting_) {
        float emitTime = dt;
        time_ += dt;
        // A duration of zero or less never ends the cycle, so emission runs on until stopped.
        if (duration > 0 && time_ >= duration) {
            if (loop) {
                time_ = std::fmod(time_, duration);
            } else {
                // Emission covers just the part of the frame inside the cycle: with duration 5,
                // time 4.9 and a 0.3 s frame, 0.1 s still emits.
                emitTime -= time_ - duration;
                time_ = duration;
                emitting_ = false;
            }
        }
        // The fraction is carried between frames, or low rates would never emit: 10 a second at
        // 0.016 s adds 0.16 a frame, so the seventh reaches 1.12, emits one and keeps 0.12.
        emitCarry_ += std::max(0.0f, emissionRate) * std::max(0.0f, emitTime);
        const float whole = std::floor(emitCarry_);
        emitCarry_ -= whole;
        Emit(static_cast<int>(whole));
    }
    if (!emitting_ && ages_.empty()) state_ = State::Stopped;
}

}  // namespace engine
