/*
 * Handles the messages of a voice conversation: assistant texts go to the chat transcript, audio
 * is decoded and queued, and a user message cuts the reply short. Receive fills the queue, while
 * Update plays it one clip after another on the companion's audio source. The talking face starts
 * with the first clip and is given back when the queue runs dry or Stop is called. The clip being
 * played is owned here, and the source merely refers to it.
 */
#include "module/voice/VoiceReplies.h"

#include <cstdio>

#include "engine/audio/AudioFile.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/data/Json.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/expression/FacialAnimation.h"
#include "module/expression/testAnimController.h"
#include "module/voice/ChatManager.h"

using engine::Log;

namespace voice {

namespace {

// Looked up by this exact object name; until such an object exists, clips wait in the queue.
constexpr const char* kCompanion = "BEXO_v4(Clone)";

// A string member of an object, or nothing.
const std::string* Text(const engine::data::Json& object, const char* name) {
    // The result points into the JSON object, so it is valid only as long as the parsed message
    // lives. A member of another type counts as absent.
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string Seconds(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(s));
    return buf;
}

}  // namespace

bool VoiceReplies::Enabled(engine::World& world) {
    return engine::Settings::Current(world).voiceReplies == "play";
}

VoiceReplies::VoiceReplies(engine::World& world) : world_(world) {}

VoiceReplies::~VoiceReplies() = default;  // the source's clip reference reads null once the clip is gone

void VoiceReplies::Receive(std::string_view text) {
    // An audio output is as large as the socket lets a message be.
    engine::data::JsonLimits limits;
    limits.maxDepth = 16;
    // 32 MiB, that is 33554432 bytes.
    limits.maxBytes = 32u << 20;
    const engine::data::JsonParseResult parsed = engine::data::ParseJson(text, limits);
    // The value is looked at only after a successful parse; an array or a bare number is turned
    // away too.
    if (!parsed.ok() || !parsed.value->is_object()) {
        Log::Error("Voice reply not understood: " + (parsed.ok() ? "not a JSON object" : parsed.error));
        return;
    }
    const engine::data::Json& message = *parsed.value;
    const std::string* type = Text(message, "type");
    if (!type) {
        Log::Error("Voice reply not understood: no type");
        return;
    }
    if (*type == "user_message") {
        // The user has spoken, so what is left of the old reply must not play over the new turn.
        Stop();
    } else if (*type == "assistant_message") {
        // The text sits one level down, in the "content" of the "message" object.
        const auto inner = message.find("message");
        const std::string* content =
            inner != message.end() && inner->is_object() ? Text(*inner, "content") : nullptr;
        if (!content) {
            Log::Error("Voice reply not understood: an assistant_message without a text");
            return;
        }
        if (ChatManager* chat = world_.FindObjectOfType<ChatManager>()) {
            chat->ReceivedMsgFromServer(*content);
        } else if (!warnedNoTranscript_) {
            // Warns once per object, not for each text that arrives without a transcript.
            warnedNoTranscript_ = true;
            Log::Warning("No chat transcript (ChatManager) is showing: assistant texts are only logged");
        }
    } else if (*type == "audio_output") {
        const std::string* data = Text(message, "data");
        if (!data) {
            Log::Error("Voice reply audio skipped: the audio_output has no data text");
            return;
        }
        // The counter also advances when an id replaces the name. An id "a1" with index 2 gives
        // "a1#2"; without either, the third audio is "voice reply 3".
        std::string name = "voice reply " + std::to_string(++received_);
        if (const std::string* id = Text(message, "id")) name = *id;
        if (const auto index = message.find("index"); index != message.end() && index->is_number_integer())
            name += "#" + std::to_string(index->get<long long>());
        Enqueue(*data, std::move(name));
    }
}

// Decodes on arrival, so bad data is reported here and the queue holds playable clips. The name
// serves the clip and the log.
void VoiceReplies::Enqueue(std::string_view base64, std::string name) {
    const auto bytes = engine::Base64Decode(base64);
    if (!bytes) {
        Log::Error("Voice reply audio skipped: the data of " + name + " is not base64");
        return;
    }
    std::string error;
    std::unique_ptr<engine::AudioClip> clip = engine::DecodeAudioClip(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), name, error);
    if (!clip) {
        Log::Error("Voice reply audio skipped: " + error);
        return;
    }
    // The newest clip is the one dropped, so those already waiting keep their order. The clip
    // being played is not in this count.
    if (queue_.size() >= kMaxQueued) {
        Log::Warning("Voice reply audio dropped: " + std::to_string(kMaxQueued) +
                     " clips are already waiting");
        return;
    }
    queue_.push_back(std::move(clip));
}

// Starts at most one clip per call, and none while the current one is still playing.
void VoiceReplies::Update() {
    if (playing_) {
        engine::AudioSource* source = source_.get();
        // Still ours only if the source exists, holds this very clip and is playing it; other code
        // may have given the source another clip.
        if (source && source->clip.get() == playing_.get() && source->isPlayingClip()) return;
        playing_.reset();  // ended, stopped, or the source went to another clip
    }
    if (queue_.empty()) {
        // The face is restored once nothing is waiting, so it keeps talking across the clips of
        // one reply.
        if (talking_) RestoreFace();
        return;
    }
    if (!FindCompanion()) return;
    engine::AudioSource* source = source_.get();
    // Ownership moves here before the source gets the raw pointer, because the clip has to outlive
    // its playback.
    playing_ = std::move(queue_.front());
    queue_.pop_front();
    source->loop = false;
    source->clip = playing_.get();
    source->Play();
    Log::Info("Playing voice reply " + playing_->name() + " (" + Seconds(playing_->length()) + " s)");
    Talk();
}

void VoiceReplies::Stop() {
    engine::AudioSource* source = source_.get();
    // If the source was given a different clip in the meantime, that sound is not this class's to
    // stop.
    const bool ours = source && playing_ && source->clip.get() == playing_.get();
    const bool replying = (ours && source->isPlayingClip()) || !queue_.empty();
    if (ours) source->Stop();
    const std::size_t dropped = queue_.size();
    // The clip is released after the source was stopped, so it is not freed during playback.
    playing_.reset();
    queue_.clear();
    if (replying)
        Log::Info("Voice reply stopped: the user speaks again (" + std::to_string(dropped) +
                  " queued clips dropped)");
    if (talking_) RestoreFace();
}

bool VoiceReplies::FindCompanion() {
    // The search runs again only while source_ is null. True means that a source is set; anim_ may
    // still be null, and then the reply plays without a talking face.
    if (source_) return true;
    engine::GameObject* companion = world_.Find(kCompanion);
    if (!companion) return false;
    engine::AudioSource* source = companion->GetComponent<engine::AudioSource>();
    if (!source) return false;
    source_ = source;
    anim_ = companion->GetComponentInChildren<testAnimController>(true);
    return true;
}

void VoiceReplies::Talk() {
    testAnimController* anim = anim_.get();
    if (!anim) return;
    // The earlier face is noted once per talking spell. Noting it again at the second clip would
    // store talking itself as the face to return to.
    if (!talking_) {
        talking_ = true;
        if (const FacialAnimation* face = anim->FA.get()) faceBefore_ = static_cast<int>(face->ES);
    }
    anim->StartTalking();  // also after a one-shot emotion took the face during the reply
}

void VoiceReplies::RestoreFace() {
    // Cleared before the early return, so the spell is over even when the face is gone or was
    // changed by others.
    talking_ = false;
    testAnimController* anim = anim_.get();
    FacialAnimation* face = anim ? anim->FA.get() : nullptr;
    // Someone else changed the face meanwhile: theirs stands.
    if (!face || face->ES != FacialAnimation::EmotionState::talking) return;
    const auto before = static_cast<FacialAnimation::EmotionState>(faceBefore_);
    // A one-shot that was showing would have ended by now: those go back to idle.
    if (before != FacialAnimation::EmotionState::talking && face->loopingEmotions.contains(before))
        face->ChangeEmotion(before);
    else
        face->SetToIdle();
}

}  // namespace voice
