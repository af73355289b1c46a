#pragma once
// A snapping page scroller: the direct children of `content` are panels laid out one `panelSpacing` apart
// along the scroll axis (x when `horizontal`, else y), panel 0 at the content's position when the scroller
// starts and panel i `i × panelSpacing` further on. Dragging it (through the event system's drag events)
// moves the content with the pointer; letting go snaps to the nearest panel, or to the next one in the
// drag's direction when the drag was at least `swipeThreshold` pixels long and would stay on the same
// panel otherwise. GoToPanel snaps from code.
//
// Notifications, each to the listeners and then to the persistent calls (PersistentCalls.h, with the
// panel index as the call's value): `onPanelCentering(target)` once when a movement begins (a drag or a
// snap while at rest), `onPanelCentered(index)` when a snap arrives. `CenteredPanel()` is the panel
// nearest the centre at every moment. Main thread only.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace engine {

class PointerEventData;
class RectTransform;

class PageScroller : public Component {
    ENGINE_COMPONENT(PageScroller, Component)

public:
    static void Describe(TypeBuilder<PageScroller>& t);

    // Editor-set.
    Ref<RectTransform> content;
    bool horizontal = true;
    // Distance between panel centres in pixels; 0 takes the scroller's own rectangle width (height when
    // vertical).
    float panelSpacing = 0;
    int startingPanel = 0;
    float snapDuration = 0.25f;
    float swipeThreshold = 50;

    Event<int> onPanelCentering;
    Event<int> onPanelCentered;
    std::vector<Ref<GameObject>> onPanelCenteringTargets;
    std::vector<std::string> onPanelCenteringMethods;
    std::vector<std::string> onPanelCenteringArguments;
    std::vector<Ref<GameObject>> onPanelCenteredTargets;
    std::vector<std::string> onPanelCenteredMethods;
    std::vector<std::string> onPanelCenteredArguments;

    int NumberOfPanels() const;
    // The panel nearest the centre now; 0 without panels.
    int CenteredPanel() const;
    // A snap is running or the content is being dragged.
    bool IsMoving() const { return snapping_ || dragging_; }

    // Snaps to the panel (clamped to the panels there are); nothing when already resting on it.
    void GoToPanel(int index);
    void GoToNextPanel();
    void GoToPreviousPanel();

    // Pointer handlers, called by the event system by name.
    void OnBeginDrag(PointerEventData* data);
    void OnDrag(PointerEventData* data);
    void OnEndDrag(PointerEventData* data);

    void Start() override;
    void Update() override;

private:
    float Spacing() const;
    float AxisPosition() const;
    void SetAxisPosition(float value);
    float PanelPosition(int index) const;
    int Clamp(int index) const;
    void BeginMovement(int target);
    void SnapTo(int index);
    void RaiseCentering(int index);
    void RaiseCentered(int index);

    float origin_ = 0;  // content position with panel 0 centred
    bool originSet_ = false;
    bool dragging_ = false;
    bool snapping_ = false;
    int dragStartPanel_ = 0;
    float snapFrom_ = 0, snapTo_ = 0, snapElapsed_ = 0;
    int snapTarget_ = 0;
};

}  // namespace engine
