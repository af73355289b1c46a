/*
 * Animates an emissive face by swapping the emission texture of one material on a timer. Awake
 * prepares the material, and ChangeEmotion then drives everything: it records the state in ES,
 * stops the running flip-book and starts a looping or a one-shot task. A one-shot asks for idle
 * when it ends, while a loop runs until another emotion replaces it. Update starts the idle loop
 * when nothing is playing, so isPlaying, ES and currentAnimation have to be kept in step.
 */
#include "module/expression/FacialAnimation.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

ENGINE_REGISTER_COMPONENT(FacialAnimation)

namespace {

constexpr const char* kEmissionKeyword = "_EMISSION";
constexpr const char* kEmissionMap = "_EmissionMap";
constexpr const char* kEmissionColor = "_EmissionColor";

float RandomUpTo(float bound) {
    return engine::Random::Range(0.0f, bound);
}

// Alpha is scaled along with the colour. Cyan (0, 1, 1, 1) at intensity 8 gives (0, 8, 8, 8), the
// same colour that Awake writes for the first face.
engine::Color Scaled(const engine::Color& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

}  // namespace

void FacialAnimation::Describe(engine::TypeBuilder<FacialAnimation>& t) {
    t.Field("emissionMaterial", &FacialAnimation::emissionMaterial)
        .Field("idleTexture", &FacialAnimation::idleTexture)
        .Field("idleTextures", &FacialAnimation::idleTextures)
        .Field("pokeTextures", &FacialAnimation::pokeTextures)
        .Field("angryTextures", &FacialAnimation::angryTextures)
        .Field("happytextures", &FacialAnimation::happytextures)
        .Field("thinkingTextures", &FacialAnimation::thinkingTextures)
        .Field("findingTextures", &FacialAnimation::findingTextures)
        .Field("talkingTextures", &FacialAnimation::talkingTextures)
        .Field("phoneTextures", &FacialAnimation::phoneTextures)
        .Field("emissionIntensity", &FacialAnimation::emissionIntensity)
        .Field("delayBetweenCycles", &FacialAnimation::delayBetweenCycles)
        .Field("randomDelayVariance", &FacialAnimation::randomDelayVariance)
        .Field("nextAnimationTime", &FacialAnimation::nextAnimationTime)
        .Method("ChangeEmotion", &FacialAnimation::ChangeEmotion)
        .Method("SetToIdle", &FacialAnimation::SetToIdle)
        .Method("SetToPoke", &FacialAnimation::SetToPoke)
        .Method("SetToAngry", &FacialAnimation::SetToAngry)
        .Method("SetToHappy", &FacialAnimation::SetToHappy)
        .Method("SetToThinking", &FacialAnimation::SetToThinking)
        .Method("SetToFinding", &FacialAnimation::SetToFinding)
        .Method("SetToTalking", &FacialAnimation::SetToTalking)
        .Method("SetToCalling", &FacialAnimation::SetToCalling);
}

// Without a material or an idle texture the component switches itself off and faceReady_ stays
// false, so later ChangeEmotion calls from other objects do nothing either. A missing renderer is
// tolerated: the material is still animated, just not assigned here.
void FacialAnimation::Awake() {
    skinnedRenderer = GetComponent<engine::Renderer>();
    engine::Material* material = emissionMaterial.get();
    if (!material || !idleTexture) {
        engine::Log::Warning("Assign the emissionMaterial and idleTexture.");
        setEnabled(false);
        return;
    }
    // Has to come before the ChangeEmotion call below, which returns at once while this is false.
    faceReady_ = true;
    material->EnableKeyword(kEmissionKeyword);
    material->setGlobalIlluminationFlags(engine::MaterialGlobalIlluminationFlags::RealtimeEmissive);
    material->SetTexture(kEmissionMap, idleTexture.get());
    material->SetColor(kEmissionColor, {0, emissionIntensity, emissionIntensity, emissionIntensity});
    if (skinnedRenderer) skinnedRenderer->setMaterial(material);
    ChangeEmotion(EmotionState::idle);
}

void FacialAnimation::OnEnable() {
    // A deactivation (a scene switch, a mode) ended the flip-book with "playing" still set: pick the face up
    // again, or it would stay frozen. A one-shot that was cut short is over; the face returns to idle.
    if (!faceReady_ || currentAnimation.Running()) return;
    // Update starts idle only while isPlaying is false, so the stale flag must be cleared before
    // anything else is decided.
    isPlaying = false;
    currentAnimation = {};
    // ES is written directly, with no task started: a poke cut short becomes idle and Update takes
    // over from there. A cut-short talking state keeps its ES and restarts its loop from the first
    // texture below.
    if (!loopingEmotions.count(ES)) {
        ES = EmotionState::idle;
    } else if (ES != EmotionState::idle) {
        currentAnimation = StartCoroutine(PlayLoopingAnimation(ES));
    }  // idle: Update starts the next cycle when it is due
}

// Starts the idle loop when no task has done so, as after loading or after OnEnable has reset the
// face. With nextAnimationTime at its default 0 the time check passes from the start; a larger
// value set in the scene holds back idle cycles started here until that time.
void FacialAnimation::Update() {
    if (!isPlaying && ES == EmotionState::idle && world().time().time >= nextAnimationTime) {
        currentAnimation = StartCoroutine(PlayLoopingAnimation(EmotionState::idle));
    }
}

// Asking for the current state is ignored, so repeated calls neither restart a loop nor replay a
// one-shot that is still running.
void FacialAnimation::ChangeEmotion(EmotionState newState) {
    if (!faceReady_ || newState == ES) return;
    // Set before the new task starts, because a looping task compares its own state with ES and
    // would end without showing a frame.
    ES = newState;
    StopCoroutine(currentAnimation);
    currentAnimation = {};
    // A stopped task never reaches its own line that clears this flag, so it is cleared here on
    // its behalf.
    isPlaying = false;
    currentAnimation = StartCoroutine(loopingEmotions.count(newState) ? PlayLoopingAnimation(newState)
                                                                      : PlayOneShotAnimation(newState));
}

// Returns a pointer into this component's own lists, so the players copy the list before their
// first wait. The switch has no default case, which lets a compiler warn when a new state is added
// without a list.
const std::vector<engine::Ref<engine::Texture2D>>* FacialAnimation::TexturesFor(EmotionState state) const {
    switch (state) {
        case EmotionState::idle:
            return &idleTextures;
        case EmotionState::poke:
            return &pokeTextures;
        case EmotionState::angry:
            return &angryTextures;
        case EmotionState::happy:
            return &happytextures;
        case EmotionState::thinking:
            return &thinkingTextures;
        case EmotionState::finding:
            return &findingTextures;
        case EmotionState::talking:
            return &talkingTextures;
        case EmotionState::calling:
            return &phoneTextures;
    }
    return nullptr;
}

// Seconds for one pass through the whole list, not per texture: adding textures makes the
// flip-book finer, not longer.
float FacialAnimation::CycleDuration(EmotionState state) {
    switch (state) {
        case EmotionState::idle:
            return 2.0f;
        case EmotionState::poke:
            return 0.85f;
        case EmotionState::angry:
            return 1.5f;
        case EmotionState::happy:
            return 4.0f;
        case EmotionState::thinking:
            return 4.233f;
        case EmotionState::finding:
            return 2.18f;
        case EmotionState::talking:
            return 1.3f;
        case EmotionState::calling:
            return 0.5f;
    }
    return 1.0f;
}

engine::Color FacialAnimation::Tint(EmotionState state) {
    return state == EmotionState::angry ? engine::Color::Red() : engine::Color::Cyan();
}

// The intensity is read on every call, so a change to emissionIntensity shows with the next
// texture, while the tint stays fixed for the whole run of a task.
void FacialAnimation::ShowFace(engine::Texture2D* texture, const engine::Color& tint) {
    engine::Material* material = emissionMaterial.get();
    if (!material) return;
    material->EnableKeyword(kEmissionKeyword);
    material->SetTexture(kEmissionMap, texture);
    material->SetColor(kEmissionColor, Scaled(tint, emissionIntensity));
}

// The loop condition is tested only between passes. A change in mid-pass takes effect at once
// because ChangeEmotion stops the task.
engine::Task FacialAnimation::PlayLoopingAnimation(EmotionState state) {
    const auto* source = TexturesFor(state);
    // An empty list ends the task before the face or isPlaying is touched, and keeps the division
    // below from dividing by zero.
    if (!source || source->empty()) co_return;
    // A copy: the editor-set list may change while the flip-book runs.
    const std::vector<engine::Ref<engine::Texture2D>> textures = *source;
    const engine::Color tint = Tint(state);
    // For example, talking lasts 1.3 s, so 13 textures are shown for 0.1 s each.
    const float frameTime = CycleDuration(state) / static_cast<float>(textures.size());
    isPlaying = true;
    while (state == ES) {
        for (const auto& texture : textures) {
            ShowFace(texture.get(), tint);
            co_await engine::WaitForSeconds{frameTime};
        }
        // The last idle texture stays on during the pause, which is 10 to 20 s with the default
        // values. isPlaying remains true meanwhile, so Update does not start a second idle loop.
        if (state == EmotionState::idle) {
            co_await engine::WaitForSeconds{delayBetweenCycles + RandomUpTo(randomDelayVariance)};
        }
    }
    isPlaying = false;
}

engine::Task FacialAnimation::PlayOneShotAnimation(EmotionState state) {
    const auto* source = TexturesFor(state);
    if (!source || source->empty()) co_return;
    const std::vector<engine::Ref<engine::Texture2D>> textures = *source;
    const engine::Color tint = Tint(state);
    const float frameTime = CycleDuration(state) / static_cast<float>(textures.size());
    isPlaying = true;
    for (const auto& texture : textures) {
        ShowFace(texture.get(), tint);
        co_await engine::WaitForSeconds{frameTime};
    }
    isPlaying = false;
    // This task ends here; drop its handle so the switch to idle does not stop the task that asks for it.
    currentAnimation = {};
    // ES still holds the one-shot's state here, so the call passes the same-state check and starts
    // the idle loop.
    ChangeEmotion(EmotionState::idle);
}
