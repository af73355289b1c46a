/*
 * Advances one input axis by a frame, treats non-finite input as zero, and then wraps or clamps
 * the value even when no time has passed.
 */
#include "engine/rig/AxisState.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

bool AxisState::Update(float deltaTime, const Input& input) {
    if (!m_InputAxisName.empty()) m_InputAxisValue = input.GetAxis(m_InputAxisName);
    float in = m_InvertInput ? -m_InputAxisValue : m_InputAxisValue;
    if (!std::isfinite(in)) in = 0;  // a broken feed must not poison the camera for good
    if (deltaTime > 0.0f) Value += in * m_MaxSpeed * deltaTime;
    if (Value < m_MinValue || Value > m_MaxValue) {
        if (m_Wrap && m_MaxValue > m_MinValue) {
            // With a range of -180 to 180, a value of 190 becomes -180 + Repeat(370, 360) = -170.
            Value = m_MinValue + Mathf::Repeat(Value - m_MinValue, m_MaxValue - m_MinValue);
        } else {
            Value = Mathf::Clamp(Value, m_MinValue, m_MaxValue);
        }
    }
    return in != 0.0f;
}

}  // namespace engine
