/*
 * Starts the particle effects for moods and footstep dust, one registered method per effect, so
 * that each can be called by name. The start methods go through a shared helper that skips an
 * unassigned effect, and no state is kept between calls. Sleep is the one effect that can also be
 * stopped here.
 */
#include "module/expression/EmotionParticle.h"

#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"

ENGINE_REGISTER_COMPONENT(EmotionParticle)

namespace {
// An effect left empty in the scene makes the call do nothing, so an object may carry just some of
// the effects.
void Play(const engine::Ref<engine::ParticleSystem>& effect) {
    if (effect) effect->Play();
}
}  // namespace

void EmotionParticle::Describe(engine::TypeBuilder<EmotionParticle>& t) {
    t.Field("LovePS", &EmotionParticle::LovePS)
        .Field("DustPS", &EmotionParticle::DustPS)
        .Field("DizzyPS", &EmotionParticle::DizzyPS)
        .Field("AngryPS", &EmotionParticle::AngryPS)
        .Field("SleepPS", &EmotionParticle::SleepPS)
        .Field("EmotionMaterial", &EmotionParticle::EmotionMaterial)
        .Field("EmotionMaterial2", &EmotionParticle::EmotionMaterial2)
        .Field("EmotionMaterial3", &EmotionParticle::EmotionMaterial3)
        .Field("EmotionMaterial4", &EmotionParticle::EmotionMaterial4)
        .Field("EmotionMaterial5", &EmotionParticle::EmotionMaterial5)
        .Method("ShowEmotion", &EmotionParticle::ShowEmotion)
        .Method("PlayDustParticle", &EmotionParticle::PlayDustParticle)
        .Method("ShowDizzy", &EmotionParticle::ShowDizzy)
        .Method("ShowAngry", &EmotionParticle::ShowAngry)
        .Method("PlaySleep", &EmotionParticle::PlaySleep)
        .Method("StopSleep", &EmotionParticle::StopSleep);
}

void EmotionParticle::ShowEmotion() {
    Play(LovePS);
}
void EmotionParticle::PlayDustParticle() {
    Play(DustPS);
}
void EmotionParticle::ShowDizzy() {
    Play(DizzyPS);
}
void EmotionParticle::ShowAngry() {
    Play(AngryPS);
}
void EmotionParticle::PlaySleep() {
    Play(SleepPS);
}

// Clearing takes away particles already in the air at once; stopping the emission alone would let
// them live out their time.
void EmotionParticle::StopSleep() {
    if (SleepPS) SleepPS->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
}
