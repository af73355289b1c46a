/*
 * Slides a content rectangle along one axis and brings it to rest with one child panel centred.
 * Start records the content's position as the origin, and panel positions are computed from it.
 * Drags and the GoTo calls both end in SnapTo, which sets up an eased movement that Update
 * advances and finally reports as centred. Before Start has run with a content set, drags are
 * ignored and GoToPanel only stores the starting panel.
 */
#include "engine/ui/PageScroller.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/PointerEventData.h"
#include "engine/tween/Ease.h"
#include "engine/ui/PersistentCalls.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(PageScroller)

void PageScroller::Describe(TypeBuilder<PageScroller>& t) {
    t.Field("content", &PageScroller::content)
        .Field("horizontal", &PageScroller::horizontal)
        .Field("panelSpacing", &PageScroller::panelSpacing)
        .Field("startingPanel", &PageScroller::startingPanel)
        .Field("snapDuration", &PageScroller::snapDuration)
        .Field("swipeThreshold", &PageScroller::swipeThreshold)
        .Field("onPanelCenteringTargets", &PageScroller::onPanelCenteringTargets)
        .Field("onPanelCenteringMethods", &PageScroller::onPanelCenteringMethods)
        .Field("onPanelCenteringArguments", &PageScroller::onPanelCenteringArguments)
        .Field("onPanelCenteredTargets", &PageScroller::onPanelCenteredTargets)
        .Field("onPanelCenteredMethods", &PageScroller::onPanelCenteredMethods)
        .Field("onPanelCenteredArguments", &PageScroller::onPanelCenteredArguments)
        .Method("GoToPanel", &PageScroller::GoToPanel)
        .Method("GoToNextPanel", &PageScroller::GoToNextPanel)
        .Method("GoToPreviousPanel", &PageScroller::GoToPreviousPanel)
        .Method("OnBeginDrag", &PageScroller::OnBeginDrag)
        .Method("OnDrag", &PageScroller::OnDrag)
        .Method("OnEndDrag", &PageScroller::OnEndDrag);
}

int PageScroller::NumberOfPanels() const {
    const RectTransform* c = content.get();
    return c ? static_cast<int>(c->transform()->childCount()) : 0;
}

// Falls back from the set spacing to the scroller's own size, then to 1, so the result stays above
// zero and CenteredPanel can divide by it.
float PageScroller::Spacing() const {
    if (panelSpacing > 0) return panelSpacing;
    const RectTransform* own = GetComponent<RectTransform>();
    const float size = own ? (horizontal ? own->sizeDelta.x : own->sizeDelta.y) : 0;
    return size > 0 ? size : 1;
}

float PageScroller::AxisPosition() const {
    const Vector2 p = content->anchoredPosition();
    return horizontal ? p.x : p.y;
}

void PageScroller::SetAxisPosition(float value) {
    Vector2 p = content->anchoredPosition();
    (horizontal ? p.x : p.y) = value;
    content->setAnchoredPosition(p);
}

// Later panels need the content moved the negative way: with origin 0 and spacing 300, panel 2 is
// centred at -600.
float PageScroller::PanelPosition(int index) const {
    return origin_ - static_cast<float>(index) * Spacing();
}

int PageScroller::Clamp(int index) const {
    const int last = NumberOfPanels() - 1;
    return last < 0 ? 0 : (index < 0 ? 0 : (index > last ? last : index));
}

int PageScroller::CenteredPanel() const {
    if (!content || !originSet_) return Clamp(startingPanel);
    // Inverse of PanelPosition, rounded to the nearest panel: origin 0, spacing 300 and position
    // -460 give 1.53, so panel 2.
    const float offset = (origin_ - AxisPosition()) / Spacing();
    return Clamp(static_cast<int>(std::lround(offset)));
}

void PageScroller::Start() {
    if (!content) return;
    // The origin must be read before the content is moved to the starting panel, or panel
    // positions would be offset by that move. No notification is raised for this placement.
    origin_ = AxisPosition();
    originSet_ = true;
    startingPanel = Clamp(startingPanel);
    SetAxisPosition(PanelPosition(startingPanel));
}

void PageScroller::RaiseCentering(int index) {
    onPanelCentering.Invoke(index);
    InvokePersistentCalls(onPanelCenteringTargets, onPanelCenteringMethods, onPanelCenteringArguments, index);
}

void PageScroller::RaiseCentered(int index) {
    onPanelCentered.Invoke(index);
    InvokePersistentCalls(onPanelCenteredTargets, onPanelCenteredMethods, onPanelCenteredArguments, index);
}

void PageScroller::BeginMovement(int target) {
    // A movement that takes over from a running one, such as a drag that catches a snap, raises no
    // second notice. Callers therefore set snapping_ or dragging_ only after this call.
    if (!IsMoving()) RaiseCentering(target);
}

void PageScroller::SnapTo(int index) {
    index = Clamp(index);
    BeginMovement(index);
    snapping_ = true;
    snapFrom_ = AxisPosition();
    snapTo_ = PanelPosition(index);
    snapElapsed_ = 0;
    snapTarget_ = index;
}

void PageScroller::GoToPanel(int index) {
    if (!content) return;
    // Without an origin there is no position to snap to, so the request is kept for Start, which
    // clamps it.
    if (!originSet_) {
        startingPanel = index;
        return;
    }
    index = Clamp(index);
    // The exact comparison can hold because a finished snap writes snapTo_ itself, not an eased
    // value near it.
    if (!IsMoving() && AxisPosition() == PanelPosition(index)) return;
    SnapTo(index);
}

void PageScroller::GoToNextPanel() {
    // Counts from the panel nearest now, not from a running snap's target: a second call early in
    // a snap from 0 to 1 aims at 1 again.
    GoToPanel(CenteredPanel() + 1);
}

void PageScroller::GoToPreviousPanel() {
    GoToPanel(CenteredPanel() - 1);
}

void PageScroller::OnBeginDrag(PointerEventData* /*data*/) {
    if (!content || !originSet_ || !isActiveAndEnabled()) return;
    BeginMovement(CenteredPanel());
    // Stops a running snap so that Update no longer pulls against the pointer; that snap's centred
    // notice is never raised.
    snapping_ = false;
    dragging_ = true;
    dragStartPanel_ = CenteredPanel();
}

void PageScroller::OnDrag(PointerEventData* data) {
    if (!dragging_ || !data || !content) return;
    const float delta = horizontal ? data->delta.x : data->delta.y;
    // Half a panel of give past either end.
    const float spacing = Spacing();
    // With three panels, origin 0 and spacing 300, the content can be dragged between 150 and
    // -750.
    const float first = PanelPosition(0) + spacing / 2;
    const float last = PanelPosition(Clamp(NumberOfPanels() - 1)) - spacing / 2;
    float next = AxisPosition() + delta;
    next = next > first ? first : (next < last ? last : next);
    SetAxisPosition(next);
}

void PageScroller::OnEndDrag(PointerEventData* data) {
    if (!dragging_ || !content) return;
    int target = CenteredPanel();
    if (data) {
        const Vector2 moved = data->position - data->pressPosition;
        // A short flick still turns the page: from panel 1 at -300, a drag of -60 leaves panel 1
        // nearest, but with a threshold of 50 the target becomes 2. SnapTo clamps a target past
        // either end.
        const float along = horizontal ? moved.x : moved.y;
        // Content dragged towards negative positions brings the following panels in.
        if (target == dragStartPanel_ && std::fabs(along) >= swipeThreshold) target += along < 0 ? 1 : -1;
    }
    SnapTo(target);  // still dragging here: the movement goes on, no second centering notice
    dragging_ = false;
}

void PageScroller::Update() {
    if (!snapping_ || !content) return;
    snapElapsed_ += world().time().deltaTime;
    const float t = snapDuration > 0 ? snapElapsed_ / snapDuration : 1.0f;
    if (t >= 1) {
        SetAxisPosition(snapTo_);
        // Cleared before the notice, so a listener that calls GoToPanel begins a new movement with
        // its own centering notice, and its snap is not cancelled on return.
        snapping_ = false;
        RaiseCentered(snapTarget_);
        return;
    }
    SetAxisPosition(Mathf::LerpUnclamped(snapFrom_, snapTo_, Evaluate(Ease::OutQuad, t)));
}

}  // namespace engine
