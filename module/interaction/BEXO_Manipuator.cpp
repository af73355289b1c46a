/*
 * Moves and scales its object from touch, mouse and wheel input polled every frame. A press stores
 * the offset from the point under the pointer to the object, and later frames use it to work out a
 * target and move part of the way there. A pinch stores the fingers' starting distance and the
 * starting scale, and measures against both. Scale changes go through ClampScale, so minScale and
 * maxScale, which start as 0, need a real range or the object shrinks to nothing.
 */
#include "module/interaction/BEXO_Manipuator.h"

#include <cstdio>
#include <string>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"

using engine::Input;
using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(BEXO_Manipuator)

namespace {

std::string Fixed2(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    // Rounding a small negative such as -0.001 prints "-0.00"; the sign is dropped so the label
    // does not flicker around zero.
    return std::string(buf) == "-0.00" ? "0.00" : buf;
}

}  // namespace

void BEXO_Manipuator::Describe(engine::TypeBuilder<BEXO_Manipuator>& t) {
    t.Field("minScale", &BEXO_Manipuator::minScale)
        .Field("maxScale", &BEXO_Manipuator::maxScale)
        .Field("dragSpeed", &BEXO_Manipuator::dragSpeed)
        .Field("txtfield", &BEXO_Manipuator::txtfield);
}

bool BEXO_Manipuator::ScreenToWorld(const Vector2& screenPoint, Vector3& out) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    out = camera->ScreenToWorldPoint({screenPoint.x, screenPoint.y, camera->nearClipPlane});
    return true;
}

void BEXO_Manipuator::MoveTowards(const Vector3& target) {
    // The step is a share of the remaining gap: dragSpeed 1 with a 0.02 s frame covers 2% of it.
    // The clamp keeps a long frame from overshooting the target.
    const float t = engine::Mathf::Clamp01(dragSpeed * engine::Time::deltaTime());
    const Vector3 position = transform()->position();
    transform()->setPosition(position + (target - position) * t);
}

Vector3 BEXO_Manipuator::ClampScale(const Vector3& scale) const {
    Vector3 clamped = scale;
    for (int axis = 0; axis < 3; ++axis)
        clamped[axis] = engine::Mathf::Clamp(clamped[axis], minScale, maxScale);
    return clamped;
}

void BEXO_Manipuator::Update() {
    engine::Transform* self = transform();
    if (engine::Text* label = txtfield.get()) {
        const Vector3 p = self->position();
        label->text = "(" + Fixed2(p.x) + ", " + Fixed2(p.y) + ", " + Fixed2(p.z) + ")";
    }

    const Input& input = Input::Current();
    Vector3 point;
    if (input.TouchCount() == 1) {
        const Touch touch = input.GetTouch(0);
        // Only frames in which the finger moves pull the object, so it stops when the finger
        // rests, even short of its target. The mouse branch below keeps pulling while the button
        // is held.
        if (touch.phase == TouchPhase::Began) {
            if (ScreenToWorld(touch.position, point)) offset = self->position() - point;
        } else if (touch.phase == TouchPhase::Moved) {
            if (ScreenToWorld(touch.position, point)) MoveTowards(point + offset * dragSpeed);
        }
    }

    if (input.TouchCount() == 2) {
        const Touch a = input.GetTouch(0);
        const Touch b = input.GetTouch(1);
        const float distance = Vector2::Distance(a.position, b.position);
        // Whichever finger lands last restarts the measurement, so the ratio begins at 1 and the
        // scale does not jump.
        if (a.phase == TouchPhase::Began || b.phase == TouchPhase::Began) {
            initialDistance = distance;
            initialScale = self->localScale();
        } else if (a.phase == TouchPhase::Moved || b.phase == TouchPhase::Moved) {
            // A pinch that started with both fingers on one spot has no scale to measure against.
            if (engine::Mathf::Approximately(initialDistance, 0.0f)) return;
            // The ratio applies to the scale at the pinch's start, not the last frame's, so steps
            // do not compound: fingers going from 100 to 150 pixels apart give 1.5 times
            // initialScale.
            self->setLocalScale(ClampScale(initialScale * (distance / initialDistance)));
        }
    }

    const Vector2 mouse = input.MousePosition().ToVector2();
    // The offset has to be stored before the held-button step, which also runs in the frame of the
    // press; its target is then the current position and nothing jumps.
    if (input.GetMouseButtonDown(0)) {
        if (ScreenToWorld(mouse, point)) offset = self->position() - point;
    }
    if (input.GetMouseButton(0)) {
        if (ScreenToWorld(mouse, point)) MoveTowards(point + offset);
    }

    const float wheel = input.GetAxis("Mouse ScrollWheel");
    // The wheel adds the same amount to each axis instead of multiplying, so an object with
    // unequal axes changes its proportions.
    if (wheel != 0) self->setLocalScale(ClampScale(self->localScale() + Vector3::One() * wheel));
}
