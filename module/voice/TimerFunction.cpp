/*
 * Counts a duration down by frame time and passes the formatted rest to the chat system on each
 * running frame. SetCustomTimer loads a duration and runs at once, while StartTimer runs on
 * whatever StopwatchTimer holds. When the rest reaches zero, Update ends the run through
 * StopTimer, the same path the stop key takes.
 */
#include "module/voice/TimerFunction.h"

#include <cmath>
#include <cstdio>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "module/voice/AudioFeedback.h"
#include "module/voice/ChatSystem.h"

ENGINE_REGISTER_COMPONENT(TimerFunction)

void TimerFunction::Describe(engine::TypeBuilder<TimerFunction>& t) {
    t.Field("_chatSystem", &TimerFunction::_chatSystem)
        .Field("WaterReminder", &TimerFunction::WaterReminder)
        .Field("BreakReminder", &TimerFunction::BreakReminder)
        .Method("StartTimer", &TimerFunction::StartTimer)
        .Method("StopTimer", &TimerFunction::StopTimer)
        .Method("ResetTimer", &TimerFunction::ResetTimer)
        .Method("SetCustomTimer", &TimerFunction::SetCustomTimer)
        .Method("TimerStart", &TimerFunction::TimerStart);
}

// Fractions are dropped: 3725.9 s gives 01:02:05. Hours do not wrap and may take more than two
// digits, so 360000 s gives 100:00:00.
std::string TimerFunction::FormatTime(float t) {
    // The frame that passes zero formats the negative remainder the same way; it shows as 00:00:00 there.
    const double seconds = std::max(0.0, static_cast<double>(t));
    const long long hours = static_cast<long long>(std::floor(seconds / 3600));
    const long long minutes = static_cast<long long>(std::floor(std::fmod(seconds / 60, 60)));
    const long long secs = static_cast<long long>(std::floor(std::fmod(seconds, 60)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", hours, minutes, secs);
    return buf;
}

void TimerFunction::Awake() {
    _feedback = GetComponent<AudioFeedback>();
}

// The time left is kept, so a stopped countdown goes on where it was; with nothing left, the next
// update finishes it again.
void TimerFunction::StartTimer() {
    isRunning = true;
    if (ChatSystem* chat = _chatSystem.get()) chat->_isStopTimer = true;
}

void TimerFunction::SetCustomTimer(float duration) {
    isRunning = true;
    StopwatchTimer = duration;
    if (ChatSystem* chat = _chatSystem.get()) chat->_isStopTimer = true;
}

// Beeps and ends the chat task whether or not the timer was running, and leaves StopwatchTimer
// alone.
void TimerFunction::StopTimer() {
    isRunning = false;
    if (AudioFeedback* feedback = _feedback.get()) feedback->playBeepSound();
    if (ChatSystem* chat = _chatSystem.get()) chat->StartEndTask();
}

void TimerFunction::ResetTimer() {
    StopwatchTimer = 0;
    isRunning = false;
    // The time is already cleared, so this shows 00:00:00.
    TimerStart();
    if (ChatSystem* chat = _chatSystem.get()) chat->_isStopTimer = false;
}

// Shows the current time without starting anything.
void TimerFunction::TimerStart() {
    if (ChatSystem* chat = _chatSystem.get()) chat->ShowTimer(FormatTime(StopwatchTimer));
}

void TimerFunction::Update() {
    const engine::Input& input = engine::Input::Current();
    if (input.GetKeyDown(engine::KeyCode::P)) StartTimer();
    if (input.GetKeyDown(engine::KeyCode::O)) StopTimer();
    if (input.GetKeyDown(engine::KeyCode::I)) {
        ResetTimer();
        if (ChatSystem* chat = _chatSystem.get()) chat->StartEndTask();
    }
    // The keys are read before this test, so P can wake a stopped timer, and its first frame
    // already counts.
    if (!isRunning) return;
    StopwatchTimer -= world().time().deltaTime;
    const std::string text = FormatTime(StopwatchTimer);
    engine::Log::Info("Timer: " + text);
    if (ChatSystem* chat = _chatSystem.get()) chat->ShowTimer(text);
    // With 0.01 s left, a 0.016 s frame ends at -0.006. StopTimer clears isRunning, so the ending
    // happens once.
    if (StopwatchTimer <= 0) {
        engine::Log::Info("Timer finished.");
        StopTimer();
    }
}
