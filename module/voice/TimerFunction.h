#pragma once
// A countdown shown in the speech bubble; it beeps when it ends. Keys: P starts, O stops, I resets.
#include <string>

#include "engine/core/Component.h"

class AudioFeedback;
class ChatSystem;

class TimerFunction : public engine::Component {
    ENGINE_COMPONENT(TimerFunction, engine::Component)

public:
    static void Describe(engine::TypeBuilder<TimerFunction>& t);

    float StopwatchTimer = 0;
    bool isRunning = false;
    engine::Ref<ChatSystem> _chatSystem;
    engine::Ref<AudioFeedback> _feedback;
    float WaterReminder = 0;
    float BreakReminder = 0;

    // "{0:00}:{1:00}:{2:00}" of hours, minutes and seconds.
    static std::string FormatTime(float seconds);

    void Awake() override;
    void Update() override;

    void StartTimer();
    void StopTimer();
    void ResetTimer();
    void SetCustomTimer(float duration);
    void TimerStart();
};
