#pragma once
// One input-driven axis of a free-look rig: `Value` moves by the input times `m_MaxSpeed` per second,
// and wraps (a heading in degrees) or stops at the ends (the rig blend, 0 to 1).
#include <string>

namespace engine {

class Input;

struct AxisState {
    float Value = 0;
    float m_MaxSpeed = 300;
    // When set, `m_InputAxisValue` is read from this named input axis at each update; clear it to feed the
    // value from code.
    std::string m_InputAxisName;
    float m_InputAxisValue = 0;
    bool m_InvertInput = false;
    float m_MinValue = -180;
    float m_MaxValue = 180;
    bool m_Wrap = true;

    // Value += input × m_MaxSpeed × deltaTime, then wrap or clamp. True when there was input.
    bool Update(float deltaTime, const Input& input);
};

}  // namespace engine
