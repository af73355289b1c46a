#pragma once
// BEXO's face: an emissive material whose emission texture is swapped frame by frame. Plays one flip-book
// per emotion: looping ones (idle with a random pause between cycles, thinking, finding, talking, calling)
// and one-shots (poke, angry, happy) that fall back to idle. Anger tints the emission red, the rest cyan.
#include <set>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tasks/Task.h"

namespace engine {
class Material;
class Renderer;
class Texture2D;
}  // namespace engine

class FacialAnimation : public engine::Component {
    ENGINE_COMPONENT(FacialAnimation, engine::Component)

public:
    enum class EmotionState : int {
        idle = 0,
        poke = 1,
        angry = 2,
        happy = 3,
        thinking = 4,
        finding = 5,
        talking = 6,
        calling = 7,
    };

    static void Describe(engine::TypeBuilder<FacialAnimation>& t);

    engine::Ref<engine::Material> emissionMaterial;
    engine::Ref<engine::Texture2D> idleTexture;
    std::vector<engine::Ref<engine::Texture2D>> idleTextures;
    std::vector<engine::Ref<engine::Texture2D>> pokeTextures;
    std::vector<engine::Ref<engine::Texture2D>> angryTextures;
    std::vector<engine::Ref<engine::Texture2D>> happytextures;
    std::vector<engine::Ref<engine::Texture2D>> thinkingTextures;
    std::vector<engine::Ref<engine::Texture2D>> findingTextures;
    std::vector<engine::Ref<engine::Texture2D>> talkingTextures;
    std::vector<engine::Ref<engine::Texture2D>> phoneTextures;
    float emissionIntensity = 8;
    float delayBetweenCycles = 10;
    float randomDelayVariance = 10;
    float nextAnimationTime = 0;
    bool isPlaying = false;
    engine::Ref<engine::Renderer> skinnedRenderer;
    engine::Coroutine currentAnimation;
    EmotionState ES = EmotionState::idle;
    std::set<EmotionState> loopingEmotions{EmotionState::idle, EmotionState::thinking, EmotionState::talking,
                                           EmotionState::calling, EmotionState::finding};

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    void ChangeEmotion(EmotionState newState);
    void SetToIdle() { ChangeEmotion(EmotionState::idle); }
    void SetToPoke() { ChangeEmotion(EmotionState::poke); }
    void SetToAngry() { ChangeEmotion(EmotionState::angry); }
    void SetToHappy() { ChangeEmotion(EmotionState::happy); }
    void SetToThinking() { ChangeEmotion(EmotionState::thinking); }
    void SetToFinding() { ChangeEmotion(EmotionState::finding); }
    void SetToTalking() { ChangeEmotion(EmotionState::talking); }
    void SetToCalling() { ChangeEmotion(EmotionState::calling); }

    // The flip-book, cycle duration (seconds) and tint of a state; outside 0 to 7: none, 1 s, cyan.
    const std::vector<engine::Ref<engine::Texture2D>>* TexturesFor(EmotionState state) const;
    static float CycleDuration(EmotionState state);
    static engine::Color Tint(EmotionState state);

private:
    engine::Task PlayLoopingAnimation(EmotionState state);
    engine::Task PlayOneShotAnimation(EmotionState state);
    void ShowFace(engine::Texture2D* texture, const engine::Color& tint);

    bool faceReady_ = false;  // material and idle face were given; without them no emotion plays
};
