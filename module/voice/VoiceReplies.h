#pragma once
// What a voice streamer does with the service's replies when the setting voiceReplies is "play", beyond
// logging them: each audio_output (a base64 WAV) is decoded and queued, and the queue plays in order on the
// companion's audio source, the next clip when the last has ended, while the face shows the talking emotion
// (it returns to what it showed before once the queue has drained); a user_message stops the reply and
// clears the queue; each assistant_message's text goes to the chat transcript as a line of BEXO's.
//
// The user_message is what stops a reply, not a level on the microphone: on a phone the microphone hears the
// companion's own voice, so a level detector would cut every reply short, while the service answers a user
// message only for speech it has taken as the user's new turn.
//
// Replies that do not decode (not JSON, bad base64, not a sound file) are logged as errors and skipped. Main
// thread only; the companion ("BEXO_v4(Clone)") is looked up when a clip is due, so replies that arrive
// before it exists wait for it.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
class World;
}  // namespace engine

class testAnimController;

namespace voice {

class VoiceReplies {
public:
    // Clips waiting beyond this many are dropped (with a warning): a service cannot fill the memory.
    static constexpr std::size_t kMaxQueued = 16;

    // The settings of `world` turn replies on.
    static bool Enabled(engine::World& world);

    explicit VoiceReplies(engine::World& world);
    ~VoiceReplies();
    VoiceReplies(const VoiceReplies&) = delete;
    VoiceReplies& operator=(const VoiceReplies&) = delete;

    // One text frame from the service.
    void Receive(std::string_view text);
    // Once a frame: starts the next clip when none is playing, brings the face back when the queue is done.
    void Update();
    // Stops the clip playing and drops the queued ones.
    void Stop();

    std::size_t queued() const { return queue_.size(); }
    const engine::AudioClip* playing() const { return playing_.get(); }

private:
    void Enqueue(std::string_view base64, std::string name);
    bool FindCompanion();
    void Talk();
    void RestoreFace();

    engine::World& world_;
    std::deque<std::unique_ptr<engine::AudioClip>> queue_;
    std::unique_ptr<engine::AudioClip> playing_;
    engine::Ref<engine::AudioSource> source_;
    engine::Ref<testAnimController> anim_;
    bool talking_ = false;
    int faceBefore_ = 0;  // the emotion the face showed when the reply began
    std::size_t received_ = 0;
    bool warnedNoTranscript_ = false;
};

}  // namespace voice
