/*
 * Turns mouse or finger drags into axis values for the free-look rig. `Awake` finds the rig and
 * aims it, `Start` clears its own axis names, and `Update` then hands it values through `Feed`. A
 * value is written every frame, zero when nothing is dragged, so the rig does not go on turning
 * after a release. Without a rig these steps do nothing.
 */
#include "module/interaction/FreeLookInput.h"

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/rig/FreeLookCamera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/EventSystem.h"

ENGINE_REGISTER_COMPONENT(FreeLookInput)

void FreeLookInput::Describe(engine::TypeBuilder<FreeLookInput>& t) {
    t.Field("XAxisName", &FreeLookInput::XAxisName)
        .Field("YAxisName", &FreeLookInput::YAxisName)
        .Field("rotationSpeedMultiplier", &FreeLookInput::rotationSpeedMultiplier)
        .Field("baseRotationSpeedX", &FreeLookInput::baseRotationSpeedX)
        .Field("baseRotationSpeedY", &FreeLookInput::baseRotationSpeedY);
}

void FreeLookInput::Awake() {
    freeLookCamera = GetComponent<engine::FreeLookCamera>();
    engine::FreeLookCamera* rig = freeLookCamera.get();
    if (!rig) return;
    // The head is looked up from the parent, so this object has to sit directly under the
    // companion's root. With no parent, both `Follow` and `LookAt` become null.
    engine::Transform* parent = transform()->parent();
    engine::Transform* head = parent ? parent->Find(kHeadPath) : nullptr;
    rig->Follow = head;
    rig->LookAt = head;
}

void FreeLookInput::Start() {
    if (engine::FreeLookCamera* rig = freeLookCamera.get()) {
        rig->m_XAxis.m_InputAxisName.clear();
        rig->m_YAxis.m_InputAxisName.clear();
    }
}

// Without a UI event system nothing counts as over the interface.
bool FreeLookInput::OverUserInterface(const engine::Vector2& screenPosition) {
    const engine::EventSystem* events = engine::EventSystem::current();
    return events && events->IsPointerOverGameObject(screenPosition);
}

void FreeLookInput::Update() {
    engine::FreeLookCamera* rig = freeLookCamera.get();
    if (!rig) return;
    const engine::Input& input = engine::Input::Current();
    float x = 0, y = 0;
    if (input.GetMouseButton(1) && !OverUserInterface(input.MousePosition().ToVector2())) {
        x = input.GetAxis(XAxisName) * rotationSpeedMultiplier;
        y = input.GetAxis(YAxisName) * rotationSpeedMultiplier;
    }
    // Touch is read after the mouse and replaces its values, but only in a frame where the first
    // finger moved outside the interface. A finger movement of 4 with a multiplier of 0.5 feeds 2.
    if (input.TouchCount() > 0) {
        const engine::Touch touch = input.GetTouch(0);
        if (touch.phase == engine::TouchPhase::Moved && !OverUserInterface(touch.position)) {
            x = touch.deltaPosition.x * rotationSpeedMultiplier;
            y = touch.deltaPosition.y * rotationSpeedMultiplier;
        }
    }
    Feed(x, y);
    // Set again every frame, so changes to the speed fields take effect while running. The
    // multiplier scales these limits as well as the fed values: 2 turns the default 300 and 2 into
    // 600 and 4.
    rig->m_XAxis.m_MaxSpeed = baseRotationSpeedX * rotationSpeedMultiplier;
    rig->m_YAxis.m_MaxSpeed = baseRotationSpeedY * rotationSpeedMultiplier;
}

void FreeLookInput::OnDisable() {
    Feed(0, 0);
}

void FreeLookInput::Feed(float x, float y) {
    if (engine::FreeLookCamera* rig = freeLookCamera.get()) {
        rig->m_XAxis.m_InputAxisValue = x;
        rig->m_YAxis.m_InputAxisValue = y;
    }
}

void FreeLookInput::MoveToPosition(const engine::Vector3& PreviousPos) {
    engine::tween::Move(*transform(), PreviousPos, 1.5f);
}
