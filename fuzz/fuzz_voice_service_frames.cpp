// The reference voice service's handling of one incoming text frame: JSON, base64, WAV header, level
// analysis and utterance detection, on one conversation across inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/voice/VoiceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static voicesvc::Conversation conversation;
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    const voicesvc::FrameOutcome outcome = conversation.HandleFrame(frame);
    if (outcome.audio && outcome.error) __builtin_trap();  // an accepted frame never also gets an error
    for (const auto& u : outcome.utterances) {
        if (u.speechSeconds < 0 || u.replyText.empty()) __builtin_trap();
    }
    return 0;
}
