/*
 * Turns named calls, such as animation events and mode changes, into body poses, face changes and
 * props for the character. Poses and triggers go to the Animator, faces to FacialAnimation, and
 * the board and magnifier are shown or hidden directly. Start looks up the animator and the two
 * controllers, and each use checks its reference first, so a missing one just drops that part.
 * LateUpdate watches which reaction the animator shows and tells the mode controller when one has
 * ended without doing so itself.
 */
#include "module/expression/testAnimController.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/tween/Tweens.h"
#include "module/expression/FacialAnimation.h"
#include "module/interaction/PlayerController.h"
#include "module/voice/DeafultModeController.h"

ENGINE_REGISTER_COMPONENT(testAnimController)

namespace {

// Callers rely on both bounds being possible results, and each call is a new draw.
int DrawZeroOrOne() {
    return engine::Random::Range(0, 1);
}

}  // namespace

void testAnimController::Describe(engine::TypeBuilder<testAnimController>& t) {
    t.Field("DrawingBoard", &testAnimController::DrawingBoard)
        .Field("_isFitting", &testAnimController::_isFitting)
        .Field("FA", &testAnimController::FA)
        .Field("Magnifier", &testAnimController::Magnifier)
        .Method("StartThinking", &testAnimController::StartThinking)
        .Method("StartDrawing", &testAnimController::StartDrawing)
        .Method("StartSearching", &testAnimController::StartSearching)
        .Method("StartJumping", &testAnimController::StartJumping)
        .Method("StartPoke", &testAnimController::StartPoke)
        .Method("StartExcited", &testAnimController::StartExcited)
        .Method("StartAngry", &testAnimController::StartAngry)
        .Method("StartTalking", &testAnimController::StartTalking)
        .Method("StartPhone", &testAnimController::StartPhone)
        .Method("BackToIdle", &testAnimController::BackToIdle)
        .Method("ReturnBackToIdle", &testAnimController::ReturnBackToIdle)
        .Method("ResetEmotion", &testAnimController::ResetEmotion)
        .Method("EndEmoting", &testAnimController::EndEmoting)
        .Method("PlayFootStepAndDust", &testAnimController::PlayFootStepAndDust)
        .Method("SwitchFacialToIdle", &testAnimController::SwitchFacialToIdle)
        .Method("SwitchFacialToPoke", &testAnimController::SwitchFacialToPoke)
        .Method("SwitchToAngyFace", &testAnimController::SwitchToAngyFace)
        .Method("SwitchToHappyFace", &testAnimController::SwitchToHappyFace)
        .Method("SwitchToThinkingFace", &testAnimController::SwitchToThinkingFace)
        .Method("SwitchingToFindingFace", &testAnimController::SwitchingToFindingFace)
        .Method("SwitchToPhoneFace", &testAnimController::SwitchToPhoneFace)
        .Method("ShowDrawingBoard", &testAnimController::ShowDrawingBoard)
        .Method("HideDrawingBoard", &testAnimController::HideDrawingBoard)
        .Method("ShowMagnifier", &testAnimController::ShowMagnifier)
        .Method("HideMagnifier", &testAnimController::HideMagnifier);
}

// Until this has run the animator and controller references are empty, so earlier calls set no
// pose or trigger and reach no controller. DMC also stays null when the scene has no object named
// MainController.
void testAnimController::Start() {
    thisAnim = GetComponent<engine::Animator>();
    // This object first, then its parents.
    PC = GetComponentInParent<PlayerController>();
    engine::GameObject* main = world().Find("MainController");
    DMC = main ? main->GetComponent<DeafultModeController>() : nullptr;
}

// Maps the state playing on layer 0 to the reaction it stands for. The names must match the states
// in the animator controller; if one is renamed there, its end is no longer noticed.
testAnimController::Reaction testAnimController::ShownReaction() const {
    const engine::Animator* animator = thisAnim.get();
    if (!animator || !isActiveAndEnabled()) return Reaction::None;
    const engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    if (state.IsName("Bashful")) return Reaction::Excited;
    if (state.IsName("Angry")) return Reaction::Angry;
    return Reaction::None;
}

void testAnimController::LateUpdate() {
    // The reactions' own events re-arm the gestures near their ends. A reaction cut short (a poke, chat, a
    // trip to the fitting room, after which the body starts over from idle) never gets there: leaving it by
    // any road re-arms what it holds.
    const Reaction before = shown_;
    // Updated even when DMC is missing, so that the next comparison is always with the previous
    // frame's reaction.
    shown_ = ShownReaction();
    if (before == shown_ || !DMC) return;
    // Runs on the one frame in which the reaction is left: going from Bashful to another state
    // gives before = Excited and shown_ = None or Angry. If the flag is already down, as when the
    // animation's own event has dealt with it, the call is skipped.
    if (before == Reaction::Excited && DMC->_isExcited) ResetEmotion();
    if (before == Reaction::Angry && DMC->_isEmoting) EndEmoting();
}

// Writes all three flags in one call, so a pose from an earlier mode cannot stay on beside the new
// one. Callers pass at most one true.
void testAnimController::SetPoses(bool thinking, bool drawing, bool finding) {
    if (!thisAnim) return;
    thisAnim->SetBool("isThinkingNow", thinking);
    thisAnim->SetBool("isDrawingNow", drawing);
    thisAnim->SetBool("isFinding", finding);
}

void testAnimController::Trigger(const char* parameter) {
    if (thisAnim) thisAnim->SetTrigger(parameter);
}

// Thinking uses no prop, so both are put away; hiding a prop that is not out changes nothing.
void testAnimController::StartThinking() {
    HideDrawingBoard();
    HideMagnifier();
    SetPoses(true, false, false);
}

void testAnimController::StartDrawing() {
    SetPoses(false, true, false);
    ShowDrawingBoard();
    HideMagnifier();
}

void testAnimController::StartSearching() {
    SetPoses(false, false, true);
    ShowMagnifier();
    HideDrawingBoard();
}

void testAnimController::StartJumping() {
    Trigger("isJump");
}

// Picks one of two annoyed reactions at random, so repeated pokes vary. The face is not changed
// here; SwitchFacialToPoke does that.
void testAnimController::StartPoke() {
    Trigger(DrawZeroOrOne() == 1 ? "isAnnoyed1" : "isAnnoyed3");
    engine::Log::Info(std::to_string(DrawZeroOrOne()));
}

void testAnimController::StartExcited() {
    Trigger("isBashful");
    engine::Log::Info("start to get excited");
}

void testAnimController::StartAngry() {
    Trigger("isAngry");
}

void testAnimController::StartTalking() {
    if (FA) FA->SetToTalking();
}

void testAnimController::StartPhone() {
    if (FA) FA->SetToCalling();
}

// The full return to idle: props, face and pose flags as well as the trigger. The mode controller
// is not told; ReturnBackToIdle does that, but leaves props, face and pose flags alone.
void testAnimController::BackToIdle() {
    HideDrawingBoard();
    HideMagnifier();
    SwitchFacialToIdle();
    Trigger("BackIdle");
    SetPoses(false, false, false);
}

void testAnimController::ReturnBackToIdle() {
    Trigger("BackIdle");
    ResetEmotion();
}

// Registered by name for outside callers and also called by LateUpdate when the excited reaction
// was cut short.
void testAnimController::ResetEmotion() {
    if (DMC) DMC->ResetEmotion();
    engine::Log::Info("resetting emotion");
}

void testAnimController::EndEmoting() {
    if (DMC) DMC->EndEmoting();
}

void testAnimController::PlayFootStepAndDust() {
    if (PC) PC->PlayFootStep();
}

// FacialAnimation ignores a request for the face it already shows, so this can be called
// repeatedly without restarting idle.
void testAnimController::SwitchFacialToIdle() {
    engine::Log::Info("back to idle face");
    if (FA) FA->SetToIdle();
}

void testAnimController::SwitchFacialToPoke() {
    engine::Log::Info("switch to poke");
    if (FA) FA->SetToPoke();
}

void testAnimController::SwitchToAngyFace() {
    if (FA) FA->SetToAngry();
}

void testAnimController::SwitchToHappyFace() {
    if (FA) FA->SetToHappy();
    engine::Log::Info("switching to happy");
}

void testAnimController::SwitchToThinkingFace() {
    if (FA) FA->SetToThinking();
}

void testAnimController::SwitchingToFindingFace() {
    if (FA) FA->SetToFinding();
}

void testAnimController::SwitchToPhoneFace() {
    if (FA) FA->SetToCalling();
}

// isDrawing keeps a repeated call from replaying the bounce. During fitting the call is dropped
// and not remembered, so the board does not appear by itself afterwards.
void testAnimController::ShowDrawingBoard() {
    if (_isFitting || isDrawing) return;
    if (engine::GameObject* board = DrawingBoard.get()) {
        // A hide still running would otherwise write over the show.
        engine::tween::KillTweensOf(*board->transform());
        engine::tween::Scale(*board->transform(), {kBoardScale, kBoardScale, kBoardScale}, kBoardShowSeconds)
            .SetEase(engine::Ease::OutBounce);
    }
    // Set even when no board is assigned, so show and hide calls stay paired.
    isDrawing = true;
}

// A board that was out when fitting began stays out and isDrawing stays true, so a hide after
// fitting still works.
void testAnimController::HideDrawingBoard() {
    if (_isFitting || !isDrawing) return;
    if (engine::GameObject* board = DrawingBoard.get()) {
        // Ends a show still in progress, which would otherwise keep scaling the board up against
        // the hide.
        engine::tween::KillTweensOf(*board->transform());
        engine::tween::Scale(*board->transform(), {0, 0, 0}, kBoardHideSeconds);
    }
    isDrawing = false;
}

// Unlike the board, the magnifier is switched at once, without a tween or a flag, and fitting does
// not block it.
void testAnimController::ShowMagnifier() {
    if (Magnifier) Magnifier->SetActive(true);
}

void testAnimController::HideMagnifier() {
    if (Magnifier) Magnifier->SetActive(false);
}
