/*
 * Uploads microphone audio over HTTP, one independent request per frame. Awake starts the looping
 * recording, Update turns the clip's full buffer into base64, and a coroutine posts it and logs
 * the outcome. Since each coroutine owns its text, several uploads can be under way at once.
 */
#include "module/voice/VoiceStreamer.h"

#include <span>
#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "module/voice/VoiceEncoding.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(VoiceStreamer)

std::string VoiceStreamer::UploadBody(const std::string& base64) {
    // The text goes in unescaped, which holds for base64 because its alphabet has no quotes or
    // backslashes.
    return "{\"audioData\": \"" + base64 + "\"}";
}

void VoiceStreamer::Awake() {
    serverUrl = engine::Settings::Current(world()).uploadAddress;
    auto& mic = world().Service<engine::Microphone>();
    const auto devices = mic.devices();
    if (!devices.empty()) microphoneName = devices.front();
    _microphoneClip = mic.Start(microphoneName, true, recordingLength, sampleRate);
}

void VoiceStreamer::Update() {
    if (!_microphoneClip ||
        !world().Service<engine::Microphone>().IsRecording(microphoneName, _microphoneClip.get()))
        return;
    std::vector<std::uint8_t> bytes;
    // Takes the whole buffer, not just the new part: a mono second is 44100 floats, 176400 bytes,
    // and 235200 base64 characters per post.
    voice::AppendFloat32(std::span<const float>(_microphoneClip->data()), bytes);
    StartCoroutine(SendAudioToServer(engine::Base64Encode(bytes)));
}

// The text is taken by value so that it lives in the coroutine's frame; a reference to Update's
// temporary would dangle after the first suspension.
engine::Task VoiceStreamer::SendAudioToServer(std::string base64) {
    engine::HttpRequest request = engine::HttpFormPost(serverUrl, UploadBody(base64));
    for (auto& h : request.headers) {
        // Only an existing header is rewritten, to label the body as JSON instead of form data;
        // none is added.
        if (h.name == "Content-Type") h.value = "application/json";
    }
    engine::HttpOperation op = world().Service<engine::HttpClient>().Send(std::move(request));
    co_await op;
    const engine::HttpResponse& response = op.Response();
    if (response.result == engine::HttpResult::Success)
        Log::Info("Audio uploaded successfully!");
    else
        Log::Error("Error uploading audio: " + response.error);
}
