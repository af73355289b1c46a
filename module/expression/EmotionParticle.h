#pragma once
// Plays the particle effects that go with the companion's moods.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Material;
class ParticleSystem;
}  // namespace engine

class EmotionParticle : public engine::Component {
    ENGINE_COMPONENT(EmotionParticle, engine::Component)

public:
    static void Describe(engine::TypeBuilder<EmotionParticle>& t);

    engine::Ref<engine::ParticleSystem> LovePS;
    engine::Ref<engine::ParticleSystem> DustPS;
    engine::Ref<engine::ParticleSystem> DizzyPS;
    engine::Ref<engine::ParticleSystem> AngryPS;
    engine::Ref<engine::ParticleSystem> SleepPS;
    // Set in the scene data; no effect reads them.
    engine::Ref<engine::Material> EmotionMaterial;
    engine::Ref<engine::Material> EmotionMaterial2;
    engine::Ref<engine::Material> EmotionMaterial3;
    engine::Ref<engine::Material> EmotionMaterial4;
    engine::Ref<engine::Material> EmotionMaterial5;

    void ShowEmotion();
    void PlayDustParticle();
    void ShowDizzy();
    void ShowAngry();
    void PlaySleep();
    // Stops the sleep effect and clears its particles.
    void StopSleep();
};
