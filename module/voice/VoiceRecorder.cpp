/*
 * Switches between listening and recording by comparing the microphone's level with a threshold on
 * each frame. Both states keep their clip in audioClip, so Level measures whichever is current. A
 * long enough silence ends the recording, saves it and returns to listening.
 */
#include "module/voice/VoiceRecorder.h"

#include <cmath>
#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "module/voice/SavWav.h"

ENGINE_REGISTER_COMPONENT(VoiceRecorder)

void VoiceRecorder::Describe(engine::TypeBuilder<VoiceRecorder>& t) {
    t.Field("silenceThreshold", &VoiceRecorder::silenceThreshold)
        .Field("voiceDetectionDelay", &VoiceRecorder::voiceDetectionDelay);
}

void VoiceRecorder::Start() {
    const engine::Settings settings = engine::Settings::Current(world());
    apiUrl = settings.uploadAddress;
    apiKey = settings.uploadApiKey;
    const auto devices = world().Service<engine::Microphone>().devices();
    microphone = devices.empty() ? std::string() : devices.front();
    // Without a device audioClip stays null, and Update does nothing.
    if (!devices.empty()) Listen();
}

void VoiceRecorder::Listen() {
    audioClip = world().Service<engine::Microphone>().Start(microphone, true, 1, kRecordRate);
}

float VoiceRecorder::Level() const {
    if (!audioClip) return 0;
    const int position = world().Service<engine::Microphone>().GetPosition(microphone, audioClip.get());
    std::vector<float> window(kLevelWindow);
    audioClip->GetData(window, position - kLevelWindow);
    float sum = 0;
    // Absolute values keep the wave's halves from cancelling: samples alternating between 0.1 and
    // -0.1 give 0.1, not 0.
    for (float x : window) sum += std::fabs(x);
    return sum / kLevelWindow;
}

void VoiceRecorder::Update() {
    if (!audioClip) return;
    const float level = Level();
    auto& mic = world().Service<engine::Microphone>();
    if (!isRecording) {
        if (level > silenceThreshold) {
            engine::Log::Info("Voice detected, starting recording...");
            silenceTimer = 0;
            isRecording = true;
            // The recording replaces the listening clip, whose samples are not carried over.
            audioClip = mic.Start(microphone, false, kRecordSeconds, kRecordRate);
        }
        return;
    }
    if (level < silenceThreshold) {
        // Silence must be unbroken: with a delay of 2 s, 1.5 s of quiet followed by a louder frame
        // starts again from zero.
        silenceTimer += world().time().deltaTime;
        if (silenceTimer >= voiceDetectionDelay) {
            engine::Log::Info("Silence detected, stopping recording...");
            isRecording = false;
            mic.End(microphone, audioClip.get());
            // Saving comes after the recording has ended and before Listen, which replaces
            // audioClip. The file of the previous utterance is overwritten.
            SavWav::Save(engine::Application::PersistentDataPath() + "/userVoice.wav", audioClip.get());
            Listen();
        }
    } else {
        silenceTimer = 0;
    }
}
