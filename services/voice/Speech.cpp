/*
 * Synthesises text by letting espeak-ng call back with blocks of samples, which are gathered in
 * the result. The library is set up on the first call and its state is global, so one mutex covers
 * the whole of Speak.
 */
#include "services/voice/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <string>

namespace voicesvc {

namespace {

std::mutex g_mutex;
int g_rate = 0;  // 0: not tried, -1: unusable
std::vector<std::int16_t>* g_target = nullptr;

// Called during synthesis, possibly with a null block at the end; returning 0 tells espeak-ng to
// go on.
int Collect(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && g_target) g_target->insert(g_target->end(), wav, wav + count);
    return 0;
}

}  // namespace

SpeechAudio Speak(std::string_view text) {
    std::lock_guard lock(g_mutex);
    SpeechAudio out;
    if (g_rate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        // A failure is remembered as -1, so later calls return empty audio without trying again.
        g_rate = rate > 0 ? rate : -1;
        if (g_rate > 0) {
            espeak_SetSynthCallback(Collect);
            espeak_SetVoiceByName("en");
        }
    }
    if (g_rate < 0) return out;
    out.sampleRate = g_rate;
    g_target = &out.samples;
    const std::string input(text);
    // The size includes the terminating zero.
    espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    g_target = nullptr;
    return out;
}

}  // namespace voicesvc
