/*
 * Turns touches, mouse input and two keys into companion rotation and into two panel states, shown
 * and hidden. Both states are sets of target values that go through ApplyView, which starts the
 * tweens for panel, companion, camera and background. _isShowingUI records which state is wanted,
 * and only some of the entry points change it. Page changes take two steps: HidePages fades both
 * pages out and schedules a Showed_ method, which swaps the active page and fades it in. Tabs use
 * a dim step for the whole row and a light step for the tab centred in the scroller.
 */
#include "module/wardrobe/FiitingRoomController.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PageScroller.h"
#include "engine/ui/RectTransform.h"
#include "module/interaction/FollowPosition.h"

ENGINE_REGISTER_COMPONENT(FiitingRoomController)

namespace {

constexpr float kViewSeconds = 0.2f;
constexpr float kPageSeconds = 0.3f;
// Compared with the length of a single Moved step, since the start point follows the finger.
constexpr float kSwipePixels = 15;

// Positions in the log read as the usual engine prints vectors.
std::string PointText(const engine::Vector2& p) {
    char buf[64];
    // snprintf cuts a text that is too long for the buffer and still terminates it, so extreme
    // coordinates shorten the log line and do not overrun the buffer.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", p.x, p.y);
    return buf;
}
std::string PointText(const engine::Vector3& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    return buf;
}

// Returns the tween so that a caller can still adjust it, as LightTab does with a delay.
engine::Tween Fade(engine::CanvasGroup& group, float to, float seconds) {
    engine::CanvasGroup* g = &group;  // the tween ends with its target, so the pointer never dangles
    return engine::tween::Alpha(
        group, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, seconds);
}

// Gives null both for an empty reference and for an object without a canvas group, so callers need
// a single check.
engine::CanvasGroup* GroupOf(const engine::Ref<engine::GameObject>& window) {
    engine::GameObject* go = window.get();
    return go ? go->GetComponent<engine::CanvasGroup>() : nullptr;
}

}  // namespace

void FiitingRoomController::Describe(engine::TypeBuilder<FiitingRoomController>& t) {
    using F = FiitingRoomController;
    // Showed_BASE_SELECTION and Showed_ACCESSORIES_SELECTION are also invoked by name from
    // HidePages; a rename has to change the strings there too.
    t.Field("BEXOTarget", &F::BEXOTarget)
        .Field("TargetUI", &F::TargetUI)
        .Field("rotationSpeed", &F::rotationSpeed)
        .Field("startTouchPosition", &F::startTouchPosition)
        .Field("endTouchPosition", &F::endTouchPosition)
        .Field("isSwiping", &F::isSwiping)
        .Field("didSwipe", &F::didSwipe)
        .Field("_isShowingUI", &F::_isShowingUI)
        .Field("TabWindows", &F::TabWindows)
        .Field("TabButtons", &F::TabButtons)
        .Field("TabWindows_Accessories", &F::TabWindows_Accessories)
        .Field("TabButtons_Accessories", &F::TabButtons_Accessories)
        .Field("BASE_PAGE", &F::BASE_PAGE)
        .Field("ACCESSORIES_PAGE", &F::ACCESSORIES_PAGE)
        .Field("ActiveTab", &F::ActiveTab)
        .Field("InactiveTab", &F::InactiveTab)
        .Field("ActiveBtnSize", &F::ActiveBtnSize)
        .Field("InactiveBtnSize", &F::InactiveBtnSize)
        .Field("ExitBtn", &F::ExitBtn)
        .Field("ResetBtn", &F::ResetBtn)
        .Field("SSS", &F::SSS)
        .Field("SSS_Accessories", &F::SSS_Accessories)
        .Field("CameraMain", &F::CameraMain)
        .Field("animatedValue", &F::animatedValue)
        .Field("BG", &F::BG)
        .Field("ConfirmationPanels", &F::ConfirmationPanels)
        .Field("ZoomOutBtn", &F::ZoomOutBtn)
        .Field("_isFittingRoom", &F::_isFittingRoom)
        .Method("ClosingUI_BEXO", &F::ClosingUI_BEXO)
        .Method("OpenningUI_BEXO", &F::OpenningUI_BEXO)
        .Method("ResetPage", &F::ResetPage)
        .Method("Showing_HidingUI", &F::Showing_HidingUI)
        .Method("Showing_UI", &F::Showing_UI)
        .Method("Hiding_UI", &F::Hiding_UI)
        .Method("Zoom_In_Or_Out", &F::Zoom_In_Or_Out)
        .Method("Showing_BASE_SELECTION", &F::Showing_BASE_SELECTION)
        .Method("Showing_ACCESSORIES_SELECTION", &F::Showing_ACCESSORIES_SELECTION)
        .Method("Showed_BASE_SELECTION", &F::Showed_BASE_SELECTION)
        .Method("Showed_ACCESSORIES_SELECTION", &F::Showed_ACCESSORIES_SELECTION)
        .Method("SwitchTab", &F::SwitchTab)
        .Method("HalfAlphaButton", &F::HalfAlphaButton)
        .Method("HalfAlphaButton_Accessories", &F::HalfAlphaButton_Accessories)
        .Method("CenterizeButton", &F::CenterizeButton)
        .Method("CenterizeButton_Accessories", &F::CenterizeButton_Accessories)
        .Method("CloseConfirmationPanel", &F::CloseConfirmationPanel)
        .Method("UpdateValue", &F::UpdateValue);
}

void FiitingRoomController::Awake() {
    if (!_isFittingRoom) return;
    // Replaces whatever target was set before. With _isFittingRoom false the existing reference is
    // kept.
    BEXOTarget = world().FindWithTag("Player");
    gameObject()->SetActive(true);
}

// ---------------------------------------------------------------------------------------------------------
// Input

bool FiitingRoomController::IsPointerOverUI(const engine::Vector2& screenPosition) const {
    const engine::EventSystem* events = engine::EventSystem::current();
    if (!events) {
        engine::Log::Warning("No EventSystem found in the scene.");
        return false;
    }
    const int uiLayer = engine::Layers::NameToLayer("UI");
    for (const engine::GameObject* hit : events->RaycastAll(screenPosition)) {
        if (hit->layer() == uiLayer) return true;
    }
    return false;
}

void FiitingRoomController::TurnCompanion(float amount) {
    // The angle is negated, so a rightward drag turns by a negative angle about the up axis. For
    // example, d.x = 20, rotationSpeed = 100 and dt = 0.016 give an amount of 32 and a rotation of
    // -32.
    if (engine::GameObject* target = BEXOTarget.get())
        target->transform()->Rotate(engine::Vector3::Up(), -amount);
}

// Runs keys first, then either touch or right-button dragging, then the right-button release and
// the left click. Each check for UI under the pointer returns from the whole method, so the later
// steps are skipped for that frame as well.
void FiitingRoomController::Update() {
    const engine::Input& input = engine::Input::Current();
    const float dt = world().time().deltaTime;
    // The keys move the view without changing _isShowingUI, so the next tap still goes by the flag
    // and not by what the key did.
    if (input.GetKeyUp(engine::KeyCode::Q)) ShowPanel();
    if (input.GetKeyUp(engine::KeyCode::E)) HidePanel();

    if (input.TouchCount() > 0) {
        const engine::Touch touch = input.GetTouch(0);
        const engine::Vector2 p = touch.position;
        if (IsPointerOverUI(p)) return;
        switch (touch.phase) {
            case engine::TouchPhase::Began:
                startTouchPosition = p;
                isSwiping = true;
                // Cleared for each new touch; once set, it stays set for the rest of that touch.
                didSwipe = false;
                break;
            case engine::TouchPhase::Moved:
                if (isSwiping) {
                    endTouchPosition = p;
                    const engine::Vector2 d = p - startTouchPosition;
                    // A step of (16, 3) is about 16.3 pixels long and marks the touch as a swipe.
                    // After that, shorter steps turn the companion too.
                    if (d.Magnitude() > kSwipePixels) didSwipe = true;
                    // Mainly vertical steps are ignored: (20, 5) turns the companion, (5, 20) does
                    // not, and neither does an exact diagonal.
                    if (didSwipe && std::fabs(d.x) > std::fabs(d.y)) TurnCompanion(d.x * rotationSpeed * dt);
                    // Measured frame by frame.
                    startTouchPosition = p;
                }
                break;
            case engine::TouchPhase::Ended:
            case engine::TouchPhase::Canceled:
                // A touch that never became a swipe counts as a tap, whether it was lifted or
                // cancelled.
                if (isSwiping && !didSwipe) {
                    engine::Log::Info("Screen tapped at position: " + PointText(p));
                    Showing_HidingUI();
                }
                isSwiping = false;
                break;
            case engine::TouchPhase::Stationary:
                break;
        }
    } else if (input.MousePresent() && input.GetMouseButton(1)) {
        const engine::Vector2 p = input.MousePosition().ToVector2();
        if (IsPointerOverUI(p)) return;
        // The first frame only records the position, so the companion does not jump by the
        // distance from an earlier drag. Mouse drags have no length threshold and do not touch
        // didSwipe.
        if (input.GetMouseButtonDown(1)) {
            startTouchPosition = p;
            isSwiping = true;
        } else if (isSwiping) {
            endTouchPosition = p;
            const engine::Vector2 d = p - startTouchPosition;
            if (std::fabs(d.x) > std::fabs(d.y)) TurnCompanion(d.x * rotationSpeed * dt);
            startTouchPosition = p;
        }
    }

    // Stands outside the drag branch because that branch needs the button to be held, which is no
    // longer so on the release frame.
    if (input.MousePresent() && input.GetMouseButtonUp(1)) isSwiping = false;

    // The left button toggles the panel on press, without waiting to see whether a drag follows.
    if (input.MousePresent() && input.GetMouseButtonDown(0)) {
        const engine::Vector3 p = input.MousePosition();
        if (IsPointerOverUI(p.ToVector2())) return;
        engine::Log::Info("Left mouse button clicked at: " + PointText(p));
        Showing_HidingUI();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Panel states

void FiitingRoomController::OpenningUI_BEXO() {
    // Leaves _isShowingUI alone, unlike Showing_UI; ClosingUI_BEXO and Hiding_UI differ in the
    // same way.
    ShowPanel();
}

void FiitingRoomController::ClosingUI_BEXO() {
    HidePanel();
}

void FiitingRoomController::ShowPanel() {
    // Values follow the order of ViewState: panel height, companion scale, field of view from and
    // to, camera position, camera x rotation, shadow height.
    ApplyView({352, 1, 45, 40, {0, 0.3f, 0}, 10, -0.052f}, "BEXOTarget is null in OpenningUI_BEXO!");
}

void FiitingRoomController::HidePanel() {
    // The field of view runs 40 to 45 here, the reverse of ShowPanel.
    if (!ApplyView({-337.5f, 1.5f, 40, 45, {0, 0.32f, -0.05f}, -0.11f, -0.08f},
                   "BEXOTarget is null in ClosingUI_BEXO!")) {
        return;
    }
    // Reached only when the view was applied. ShowPanel does not hide this button again.
    if (engine::Button* zoomOut = ZoomOutBtn.get()) zoomOut->gameObject()->SetActive(true);
}

// Camera and target are both checked before the first tween starts, so a false result means that
// nothing has moved. The panel, the background and the shadow are optional and are skipped one by
// one when absent.
bool FiitingRoomController::ApplyView(const ViewState& view, const char* missingTargetError) {
    // The lookup is repeated only while the reference is empty; a camera object set beforehand is
    // used as it is.
    if (!CameraMain) {
        engine::Camera* main = engine::Camera::main();
        if (!main) {
            engine::Log::Error("CameraMain is null and no Main Camera exists!");
            return false;
        }
        CameraMain = main->gameObject();
    }
    engine::GameObject* target = BEXOTarget.get();
    if (!target) {
        engine::Log::Error(missingTargetError);
        return false;
    }

    if (engine::RectTransform* panel = TargetUI.get()) {
        engine::Transform& t = *panel->transform();
        // Only the height changes; x and z are passed back as they are now.
        const engine::Vector3 p = t.localPosition();
        engine::tween::MoveLocal(t, {p.x, view.panelY, p.z}, kViewSeconds);
    }
    const float s = view.companionScale;
    engine::tween::Scale(*target->transform(), {s, s, s}, kViewSeconds);
    // Starts from the fixed fovFrom, not from the camera's current value, so applying the same
    // view twice replays the zoom. The callback captures this, and SetTarget ties the tween to the
    // component so that it ends with it.
    engine::tween::Value(view.fovFrom, view.fovTo, kViewSeconds, [this](float v) { UpdateValue(v); })
        .SetEase(engine::Ease::InOutQuad)
        .SetTarget(*this);
    engine::Transform& camera = *CameraMain->transform();
    engine::tween::Move(camera, view.cameraPosition, kViewSeconds);
    // The current y and z angles are kept, and only the tilt about x is driven by the view.
    const engine::Vector3 euler = camera.eulerAngles();
    engine::tween::Rotate(camera, {view.cameraRotationX, euler.y, euler.z}, kViewSeconds);
    if (engine::GameObject* background = BG.get()) {
        engine::Transform& t = *background->transform();
        const engine::Vector3 p = t.position();
        // Both views send the background to the same height, -1, so a later change of view leaves
        // it in place unless something else has moved it.
        engine::tween::Move(t, {p.x, -1, p.z}, kViewSeconds);
    }
    // The path has to match the child names of the companion's model letter by letter, "sahdow"
    // included; otherwise the shadow height is left unchanged. TargetY is set at once, without a
    // tween here.
    if (engine::Transform* shadow = target->transform()->Find("Walk.001/sahdow")) {
        if (auto* follower = shadow->GetComponent<FollowPosition>()) follower->TargetY = view.shadowTargetY;
    }
    return true;
}

void FiitingRoomController::UpdateValue(float value) {
    animatedValue = value;
    // Resolved again on every step, since the camera object may disappear while the tween runs.
    if (engine::GameObject* cameraObject = CameraMain.get()) {
        if (auto* camera = cameraObject->GetComponent<engine::Camera>()) camera->fieldOfView = value;
    }
}

void FiitingRoomController::ResetPage() {
    // The raw quaternion the fitting-room set-up places the companion with, normalised: about 179.36
    // degrees about the vertical axis.
    if (engine::GameObject* target = BEXOTarget.get()) {
        // 180 is a quaternion component, not an angle: 2 * atan(180 / 1) gives the 179.36 degrees.
        target->transform()->setRotation(engine::Quaternion{0, 180, 0, 1}.Normalized());
    }
    ShowPanel();
    // Keeps the flag in line with the panel just shown, so the next tap hides it.
    _isShowingUI = true;
}

void FiitingRoomController::Showing_HidingUI() {
    // The flag flips before the view is applied and keeps its new value even if ApplyView returns
    // false.
    if (_isShowingUI) {
        _isShowingUI = false;
        HidePanel();
    } else {
        _isShowingUI = true;
        ShowPanel();
    }
}

void FiitingRoomController::Showing_UI() {
    _isShowingUI = true;
    ShowPanel();
}

void FiitingRoomController::Hiding_UI() {
    _isShowingUI = false;
    HidePanel();
}

void FiitingRoomController::Zoom_In_Or_Out() {
    if (_isShowingUI) {
        HidePanel();
    } else {
        ShowPanel();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pages and tabs

void FiitingRoomController::HidePages(const char* then) {
    for (engine::CanvasGroup* page : {BASE_PAGE.get(), ACCESSORIES_PAGE.get()}) {
        if (!page) continue;
        Fade(*page, 0, kPageSeconds);
        // Takes effect at once, so the controls of a fading page no longer respond.
        page->interactable = false;
    }
    // The wait equals the fade time, so the pages are swapped when both have faded out. Both are
    // faded because the caller does not track which one is showing.
    Invoke(then, kPageSeconds);
}

void FiitingRoomController::Showing_BASE_SELECTION() {
    HidePages("Showed_BASE_SELECTION");
}

void FiitingRoomController::Showing_ACCESSORIES_SELECTION() {
    HidePages("Showed_ACCESSORIES_SELECTION");
}

void FiitingRoomController::ShowPage(engine::CanvasGroup* shown, engine::CanvasGroup* hidden,
                                     engine::PageScroller* scroller,
                                     const std::vector<engine::Ref<engine::GameObject>>& windows) {
    // The page is activated before its fade starts; the other one is deactivated, not just left
    // transparent.
    if (shown) shown->gameObject()->SetActive(true);
    if (hidden) hidden->gameObject()->SetActive(false);
    if (shown) {
        Fade(*shown, 1, kPageSeconds);
        shown->interactable = true;
    }
    if (!scroller) return;
    // The cast turns a negative panel number into a huge index, so the single comparison below
    // rejects it along with numbers past the end.
    const size_t index = static_cast<size_t>(scroller->CenteredPanel());
    if (index >= windows.size()) return;
    // Only the input flags of the centred window are restored here; its alpha is left to DimTabs
    // and LightTab.
    if (engine::CanvasGroup* window = GroupOf(windows[index])) {
        window->interactable = true;
        window->blocksRaycasts = true;
    }
}

void FiitingRoomController::Showed_BASE_SELECTION() {
    ShowPage(BASE_PAGE.get(), ACCESSORIES_PAGE.get(), SSS.get(), TabWindows);
}

void FiitingRoomController::Showed_ACCESSORIES_SELECTION() {
    ShowPage(ACCESSORIES_PAGE.get(), BASE_PAGE.get(), SSS_Accessories.get(), TabWindows_Accessories);
}

void FiitingRoomController::SwitchTab(int index) {
    for (const auto& window : TabWindows) {
        if (engine::GameObject* go = window.get()) go->SetActive(false);
    }
    // Windows are already hidden at this point, so an index out of range, such as 3 with three
    // windows, leaves none active.
    if (index < 0 || static_cast<size_t>(index) >= TabWindows.size()) return;
    if (engine::GameObject* go = TabWindows[static_cast<size_t>(index)].get()) go->SetActive(true);
}

// First half of a tab change, applied to the whole row; LightTab then restores the centred tab. In
// the opposite order this method would switch the lit tab's input off again.
void FiitingRoomController::DimTabs(const std::vector<engine::Ref<engine::CanvasGroup>>& buttons,
                                    const std::vector<engine::Ref<engine::GameObject>>& windows) {
    for (const auto& ref : buttons) {
        engine::CanvasGroup* button = ref.get();
        if (!button) continue;
        Fade(*button, 0.5f, kPageSeconds);
        button->interactable = false;
    }
    for (const auto& ref : windows) {
        engine::CanvasGroup* window = GroupOf(ref);
        if (!window) continue;
        Fade(*window, 0, kPageSeconds);
        window->interactable = false;
        // A window at alpha 0 is still an active object, so it must stop blocking raycasts or it
        // would catch touches meant for what lies behind it.
        window->blocksRaycasts = false;
    }
}

void FiitingRoomController::LightTab(const std::vector<engine::Ref<engine::CanvasGroup>>& buttons,
                                     const std::vector<engine::Ref<engine::GameObject>>& windows,
                                     engine::PageScroller* scroller) {
    if (!scroller) return;
    const size_t index = static_cast<size_t>(scroller->CenteredPanel());
    // Buttons and windows are checked separately because the two lists may differ in length.
    if (index < buttons.size()) {
        if (engine::CanvasGroup* button = buttons[index].get()) {
            // The delay equals the length of the fade in DimTabs, so brightening starts as dimming
            // ends. The input flags below do not wait for it.
            Fade(*button, 1, kPageSeconds).SetDelay(kPageSeconds);
            button->interactable = true;
        }
    }
    if (index < windows.size()) {
        if (engine::CanvasGroup* window = GroupOf(windows[index])) {
            Fade(*window, 1, kPageSeconds).SetDelay(kPageSeconds);
            window->interactable = true;
            window->blocksRaycasts = true;
        }
    }
}

void FiitingRoomController::HalfAlphaButton() {
    DimTabs(TabButtons, TabWindows);
}

void FiitingRoomController::HalfAlphaButton_Accessories() {
    DimTabs(TabButtons_Accessories, TabWindows_Accessories);
}

void FiitingRoomController::CenterizeButton() {
    LightTab(TabButtons, TabWindows, SSS.get());
}

void FiitingRoomController::CenterizeButton_Accessories() {
    LightTab(TabButtons_Accessories, TabWindows_Accessories, SSS_Accessories.get());
}

void FiitingRoomController::CloseConfirmationPanel() {
    // Deactivates the whole list without tracking which panel is open; empty references are
    // skipped.
    for (const auto& panel : ConfirmationPanels) {
        if (engine::GameObject* go = panel.get()) go->SetActive(false);
    }
}
