#pragma once
// The one pointer that press / drag / release handling follows: touch 0, or mouse button 0 on desktops.
#include "engine/core/Math.h"

namespace engine {

class Input;

struct PointerSample {
    bool present = false, began = false, ended = false;
    int id = -1;  // the finger; -1 for the mouse
    Vector2 position;
};

// Touch 0 when `useTouch`, else mouse button 0.
PointerSample ReadPrimaryPointer(const Input& input, bool useTouch);

}  // namespace engine
