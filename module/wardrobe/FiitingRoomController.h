#pragma once
// The fitting-room view on "FittingRoomController": horizontal swipes turn the companion, a tap shows or
// hides the item panel (the panel, the companion's size, the camera and the background move together in
// 0.2 s tweens), the two panel pages and their tabs fade in and out, and the purchase confirmation panels
// close. The main scene's object of that name carries one too; the scene data decides whether it reacts to
// input there. Main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Button;
class CanvasGroup;
class PageScroller;
class RectTransform;
class Texture2D;
}  // namespace engine

class FiitingRoomController : public engine::Component {
    ENGINE_COMPONENT(FiitingRoomController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FiitingRoomController>& t);

    engine::Ref<engine::GameObject> BEXOTarget;
    engine::Ref<engine::RectTransform> TargetUI;
    float rotationSpeed = 100;
    engine::Vector2 startTouchPosition;
    engine::Vector2 endTouchPosition;
    bool isSwiping = false;
    bool didSwipe = false;
    bool _isShowingUI = true;
    std::vector<engine::Ref<engine::GameObject>> TabWindows;
    std::vector<engine::Ref<engine::CanvasGroup>> TabButtons;
    std::vector<engine::Ref<engine::GameObject>> TabWindows_Accessories;
    std::vector<engine::Ref<engine::CanvasGroup>> TabButtons_Accessories;
    engine::Ref<engine::CanvasGroup> BASE_PAGE;
    engine::Ref<engine::CanvasGroup> ACCESSORIES_PAGE;
    // Editor-set; the view does not use them.
    engine::Ref<engine::Texture2D> ActiveTab;
    engine::Ref<engine::Texture2D> InactiveTab;
    engine::Vector2 ActiveBtnSize;
    engine::Vector2 InactiveBtnSize;
    engine::Ref<engine::Button> ExitBtn;
    engine::Ref<engine::Button> ResetBtn;
    engine::Ref<engine::PageScroller> SSS;
    engine::Ref<engine::PageScroller> SSS_Accessories;
    // The main camera's object, looked up at first use.
    engine::Ref<engine::GameObject> CameraMain;
    float animatedValue = 0;
    engine::Ref<engine::GameObject> BG;
    std::vector<engine::Ref<engine::GameObject>> ConfirmationPanels;
    engine::Ref<engine::Button> ZoomOutBtn;
    bool _isFittingRoom = false;

    void Awake() override;
    void Update() override;

    // Panel shown: the companion at normal size, the camera pulled back.
    void OpenningUI_BEXO();
    // Panel hidden: the companion enlarged, the zoom-out button shown.
    void ClosingUI_BEXO();
    // The companion turned back to face the camera and the panel shown.
    void ResetPage();
    void Showing_HidingUI();
    void Showing_UI();
    void Hiding_UI();
    // Hides when the panel is meant to be shown, else shows; `_isShowingUI` stays as it is.
    void Zoom_In_Or_Out();
    void Showing_BASE_SELECTION();
    void Showing_ACCESSORIES_SELECTION();
    void Showed_BASE_SELECTION();
    void Showed_ACCESSORIES_SELECTION();
    void SwitchTab(int index);
    void HalfAlphaButton();
    void HalfAlphaButton_Accessories();
    void CenterizeButton();
    void CenterizeButton_Accessories();
    void CloseConfirmationPanel();
    // Each step of the field-of-view tween.
    void UpdateValue(float value);

    // Some element on the "UI" layer is under the screen point (no event system: no, with a warning).
    bool IsPointerOverUI(const engine::Vector2& screenPosition) const;

private:
    struct ViewState {
        float panelY;
        float companionScale;
        float fovFrom, fovTo;
        engine::Vector3 cameraPosition;
        float cameraRotationX;
        float shadowTargetY;
    };
    void ShowPanel();
    void HidePanel();
    bool ApplyView(const ViewState& view, const char* missingTargetError);
    void TurnCompanion(float amount);
    void ShowPage(engine::CanvasGroup* shown, engine::CanvasGroup* hidden, engine::PageScroller* scroller,
                  const std::vector<engine::Ref<engine::GameObject>>& windows);
    void HidePages(const char* then);
    static void DimTabs(const std::vector<engine::Ref<engine::CanvasGroup>>& buttons,
                        const std::vector<engine::Ref<engine::GameObject>>& windows);
    static void LightTab(const std::vector<engine::Ref<engine::CanvasGroup>>& buttons,
                         const std::vector<engine::Ref<engine::GameObject>>& windows,
                         engine::PageScroller* scroller);
};
