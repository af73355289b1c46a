#pragma once
// The companion's body animation controller on "BEXO_Holder": turns the chat mode's and the gestures'
// requests into parameters of the body's animation state machine, shows and hides the drawing board and the
// magnifier, asks the face for matching emotions, and serves the body animations' events (face switches,
// footsteps, the ends of the emotional reactions).
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class GameObject;
}  // namespace engine

class DeafultModeController;
class FacialAnimation;
class PlayerController;

class testAnimController : public engine::Component {
    ENGINE_COMPONENT(testAnimController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<testAnimController>& t);

    // Scale of the shown drawing board on every axis, and the tweens that show and hide it (seconds).
    static constexpr float kBoardScale = 212;
    static constexpr float kBoardShowSeconds = 0.35f;
    static constexpr float kBoardHideSeconds = 0.25f;

    engine::Ref<engine::Animator> thisAnim;
    engine::Ref<PlayerController> PC;
    engine::Ref<engine::GameObject> DrawingBoard;
    bool isDrawing = false;
    bool _isFitting = false;
    engine::Ref<DeafultModeController> DMC;
    engine::Ref<FacialAnimation> FA;
    engine::Ref<engine::GameObject> Magnifier;

    void Start() override;
    void LateUpdate() override;

    // Requests from the chat mode and the gestures.
    void StartThinking();
    void StartDrawing();
    void StartSearching();
    void StartJumping();
    void StartPoke();
    void StartExcited();
    void StartAngry();
    void StartTalking();
    void StartPhone();
    void BackToIdle();

    // Animation events.
    void ReturnBackToIdle();
    void ResetEmotion();
    void EndEmoting();
    void PlayFootStepAndDust();
    void SwitchFacialToIdle();
    void SwitchFacialToPoke();
    void SwitchToAngyFace();
    void SwitchToHappyFace();
    void SwitchToThinkingFace();
    void SwitchingToFindingFace();
    void SwitchToPhoneFace();
    void ShowDrawingBoard();
    void HideDrawingBoard();
    void ShowMagnifier();
    void HideMagnifier();

private:
    // The emotional reaction the body showed at the last look: the ones whose end re-arms a gesture.
    enum class Reaction { None, Excited, Angry };
    Reaction ShownReaction() const;

    void SetPoses(bool thinking, bool drawing, bool finding);
    void Trigger(const char* parameter);

    Reaction shown_ = Reaction::None;
};
