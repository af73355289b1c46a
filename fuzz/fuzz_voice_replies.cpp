// The voice service's replies as a streamer acts on them with voiceReplies = "play": JSON, base64 and the
// sound-file decoding of audio outputs, the queue and its playing on a companion's audio source, across
// inputs on one world. Whatever the text, it gives at most one error line, and the queue stays within its
// bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceReplies.h"

namespace {

int g_errors = 0;

struct Harness {
    engine::World world;
    voice::VoiceReplies replies{world};

    Harness() {
        engine::Log::AddSink(std::make_shared<engine::CallbackLogSink>([](const engine::LogLine& line) {
            if (line.level == engine::LogLevel::Error) ++g_errors;
        }));
        world.CreateGameObject("BEXO_v4(Clone)")->AddComponent<engine::AudioSource>()->playOnAwake = false;
        world.Step(1.0 / 60);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Harness harness;
    g_errors = 0;
    harness.replies.Receive(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (g_errors > 1) std::abort();
    if (harness.replies.queued() > voice::VoiceReplies::kMaxQueued) std::abort();
    // A few frames: the queue plays on.
    for (int i = 0; i < 3; ++i) {
        harness.replies.Update();
        harness.world.Step(0.25);
    }
    return 0;
}
