#pragma once
// The frame clock as behaviour code reads it, for the world that is running.
#include <cstdint>

namespace engine {

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    double time = 0;
    double unscaledTime = 0;
    double realtimeSinceStartup = 0;
    double levelLoadTime = 0;  // time at the last single-mode scene load
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static float timeSinceLevelLoad();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float value);
    static float timeScale();
    static void setTimeScale(float value);
    static std::int64_t frameCount();
};

}  // namespace engine
