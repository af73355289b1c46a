/*
 * Steps ParticleSystem components through a World with fixed 0.1 second frames and checks their
 * state, time and particle count. Make gives each effect the same emission rate, duration and
 * lifetime, so the expected counts can be worked out by hand. The tests cover pausing,
 * deactivation, the natural end of a one-shot effect, and how calls spread from a parent effect to
 * its child.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/ParticleSystem.h"

namespace engine {
namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    // Configured before the object becomes active, as scene data does.
    ParticleSystem* Make(const char* name, bool playOnAwake, bool loop = true, GameObject* parent = nullptr) {
        GameObject* go = world.CreateGameObject(name);
        if (parent) go->transform()->SetParent(parent->transform());
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->playOnAwake = playOnAwake;
        ps->loop = loop;
        // At 10 particles a second, a 0.1 second step emits one, and each lives for five steps.
        ps->emissionRate = 10;
        ps->duration = 1;
        ps->startLifetime = 0.5f;
        go->SetActive(true);
        return ps;
    }
    World world;
};

TEST_F(ParticleSystemTest, PauseFreezesTheEffectAndPlayResumesIt) {
    ParticleSystem* ps = Make("Dust_PS", true);
    EXPECT_TRUE(ps->isPlaying());
    // 0.3 seconds at 10 a second gives three particles, none of them old enough to die.
    world.StepFrames(3, 0.1);
    EXPECT_EQ(ps->particleCount(), 3);
    EXPECT_NEAR(ps->time(), 0.3f, 1e-5f);

    ps->Pause();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isPaused());
    // A full second is twice the particle lifetime, so an unchanged count shows that particles
    // stop ageing as well as that emission stops.
    world.StepFrames(10, 0.1);
    EXPECT_EQ(ps->particleCount(), 3);
    EXPECT_NEAR(ps->time(), 0.3f, 1e-5f);

    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    world.Step(0.1);
    EXPECT_NEAR(ps->time(), 0.4f, 1e-5f);  // resumed, not restarted
    EXPECT_EQ(ps->particleCount(), 4);
}

TEST_F(ParticleSystemTest, DeactivationStopsAPlayingEffectAndKeepsAPausedOnePaused) {
    ParticleSystem* paused = Make("Paused", true);
    ParticleSystem* playing = Make("Playing", true);
    ParticleSystem* stopped = Make("Stopped", false);
    world.StepFrames(2, 0.1);
    paused->Pause();

    // One effect in each state: paused, playing and never started. Deactivation clears the playing
    // one, while the paused one keeps its two particles and its time.
    for (auto* ps : {paused, playing, stopped}) ps->gameObject()->SetActive(false);
    EXPECT_TRUE(paused->isPaused());
    EXPECT_EQ(paused->particleCount(), 2);
    EXPECT_TRUE(playing->isStopped());
    EXPECT_EQ(playing->particleCount(), 0);

    // Reactivation does not replay playOnAwake: only what is asked to play plays.
    for (auto* ps : {paused, playing, stopped}) ps->gameObject()->SetActive(true);
    EXPECT_TRUE(paused->isPaused());
    EXPECT_TRUE(playing->isStopped());
    EXPECT_TRUE(stopped->isStopped());
    paused->Play();
    EXPECT_TRUE(paused->isPlaying());
    EXPECT_NEAR(paused->time(), 0.2f, 1e-5f);
}

TEST_F(ParticleSystemTest, NonLoopingEffectStopsOnceItsLastParticleHasDied) {
    ParticleSystem* ps = Make("Burst", false, false);
    ps->Play();
    // After 1.1 seconds emission is over, but particles born near the end are younger than 0.5
    // seconds. The effect counts as playing until they are gone.
    world.StepFrames(11, 0.1);  // past the one second of emission
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_GT(ps->particleCount(), 0);
    // Another 0.6 seconds outlasts the 0.5 second lifetime of even the youngest particle.
    world.StepFrames(6, 0.1);  // past the lifetime of the last ones
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, CallsReachChildEffectsUnlessTheyAreLimitedToTheSystemItself) {
    ParticleSystem* parent = Make("Love", false);
    ParticleSystem* child = Make("Hearts", false, true, parent->gameObject());
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    // The false argument keeps the call from the children, so parent and child are now in
    // different states before the shared Stop.
    parent->Pause(false);
    EXPECT_TRUE(parent->isPaused());
    EXPECT_TRUE(child->isPlaying());
    world.StepFrames(2, 0.1);
    parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(parent->isStopped());
    EXPECT_TRUE(child->isStopped());
    EXPECT_EQ(child->particleCount(), 0);

    // Stopping only stops emission; Clear takes the particles away.
    child->Play(false);
    world.StepFrames(2, 0.1);
    // After two steps the child has two particles, at most 0.2 seconds old, so only a clear could
    // remove them here.
    child->Stop(false);
    EXPECT_EQ(child->particleCount(), 2);
    child->Clear(false);
    EXPECT_EQ(child->particleCount(), 0);
}

}  // namespace
}  // namespace engine
