#pragma once
// A particle effect, simulated by count and age only (drawn as simple billboards by the renderer). States:
// stopped, playing, paused. A playing system emits `emissionRate` particles a second for `duration` seconds
// (again and again when `loop`), each living `startLifetime` seconds; a non-looping one stops once its last
// particle has died. Time is the world's scaled frame time.
//
// `playOnAwake` plays when the object first becomes active. Deactivating the object stops and clears a
// playing system, while a paused one stays paused, so pausing before a deactivation and playing after
// the reactivation resumes exactly the effects that were running.
#include <vector>

#include "engine/core/Component.h"

namespace engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

class ParticleSystem : public Component {
    ENGINE_COMPONENT(ParticleSystem, Component)

public:
    static void Describe(TypeBuilder<ParticleSystem>& t);

    bool playOnAwake = true;
    bool loop = true;
    float duration = 5;       // seconds of emission per cycle
    float startLifetime = 5;  // seconds
    float emissionRate = 10;  // particles per second
    int maxParticles = 1000;

    // Playing and not paused (also while a stopped-emitting cycle's particles live on).
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    bool isEmitting() const { return state_ == State::Playing && emitting_; }
    int particleCount() const { return static_cast<int>(ages_.size()); }
    // Seconds each living particle has lived, oldest first.
    const std::vector<float>& particleAges() const { return ages_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // Each of these also acts on the particle systems below this object when withChildren is set.
    // Play resumes a paused system and restarts a stopped one.
    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    // Removes every particle; the state does not change.
    void Clear(bool withChildren = true);
    void Emit(int count);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class State { Stopped, Playing, Paused };
    template <class Fn>
    void ForEach(bool withChildren, Fn&& fn);
    void PlaySelf();
    void PauseSelf();
    void StopSelf(ParticleSystemStopBehavior behavior);

    State state_ = State::Stopped;
    bool emitting_ = false;
    bool everEnabled_ = false;
    float time_ = 0;
    float emitCarry_ = 0;
    std::vector<float> ages_;
};

}  // namespace engine
