/*
 * Answers the static clock calls from the current world's time state, looked up anew on each call;
 * with no current world, reads give a default state and setters do nothing.
 */
#include "engine/core/Time.h"

#include "engine/core/World.h"

namespace engine {

namespace {
const TimeState& State() {
    static const TimeState idle;
    World* w = World::Current();
    return w ? w->time() : idle;
}
TimeState* Mutable() {
    World* w = World::Current();
    return w ? &w->time() : nullptr;
}
}  // namespace

float Time::deltaTime() {
    // Inside a fixed step, the step length stands in for the frame's.
    return State().inFixedStep ? State().fixedDeltaTime : State().deltaTime;
}
float Time::unscaledDeltaTime() {
    return State().unscaledDeltaTime;
}
float Time::time() {
    return static_cast<float>(State().time);
}
double Time::timeAsDouble() {
    return State().time;
}
float Time::unscaledTime() {
    return static_cast<float>(State().unscaledTime);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(State().realtimeSinceStartup);
}
float Time::timeSinceLevelLoad() {
    // Subtracted as doubles before narrowing, so a short time since the load keeps its precision
    // late in a long run.
    return static_cast<float>(State().time - State().levelLoadTime);
}
float Time::fixedDeltaTime() {
    return State().fixedDeltaTime;
}
void Time::setFixedDeltaTime(float value) {
    if (auto* s = Mutable(); s && value > 0) s->fixedDeltaTime = value;
}
float Time::timeScale() {
    return State().timeScale;
}
void Time::setTimeScale(float value) {
    // Zero is accepted here, unlike for the fixed step; negatives and NaN leave the old value.
    if (auto* s = Mutable(); s && value >= 0) s->timeScale = value;
}
std::int64_t Time::frameCount() {
    return State().frameCount;
}

}  // namespace engine
