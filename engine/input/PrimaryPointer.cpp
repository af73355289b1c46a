/*
 * Reduces touch 0 or the left mouse button to one sample for the current frame, keeping no state
 * between calls. The caller picks the device through useTouch; with no finger down, the touch path
 * returns a sample that isn't present.
 */
#include "engine/input/PrimaryPointer.h"

#include "engine/input/Input.h"

namespace engine {

PointerSample ReadPrimaryPointer(const Input& input, bool useTouch) {
    PointerSample s;
    if (useTouch) {
        if (input.TouchCount() == 0) return s;
        const Touch touch = input.GetTouch(0);
        s.present = true;
        s.began = touch.phase == TouchPhase::Began;
        s.ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        s.id = touch.fingerId;
        s.position = touch.position;
        return s;
    }
    s.began = input.GetMouseButtonDown(0);
    s.ended = input.GetMouseButtonUp(0);
    s.present = s.began || s.ended || input.GetMouseButton(0);
    s.position = input.MousePosition().ToVector2();
    return s;
}

}  // namespace engine
