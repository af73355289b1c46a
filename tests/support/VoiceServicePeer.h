#pragma once
// The reference voice service in-process on a loopback port, with its development certificate in a fresh
// folder, and the settings that point the module's voice socket at it (restored afterwards).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "services/voice/DevCertificate.h"
#include "services/voice/VoiceServer.h"

namespace testsupport {

class VoiceServicePeer {
public:
    static constexpr const char* kApiKey = "k3yK3yk3yK3yk3yK3yk3yK3yk3yK3yk3yK3yk3yK3yk3yK3y";
    static constexpr const char* kConfigId = "0b7e3f1a-2c4d-4e5f-8a9b-0c1d2e3f4a5b";

    explicit VoiceServicePeer(voicesvc::VoiceServerOptions options = {})
        : previous_(engine::Settings::Current()) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("voice-peer-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        const auto identity = voicesvc::EnsureDevIdentity(folder_);
        options.apiKey = kApiKey;
        options.configId = kConfigId;
        options.certificateFile = identity.certificateFile;
        options.keyFile = identity.keyFile;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
        server_ = std::make_unique<voicesvc::VoiceServer>(options);
        port_ = server_->Start();
        engine::Settings s = previous_;
        s.voiceServiceHost = "127.0.0.1:" + std::to_string(port_);
        s.voiceApiKey = engine::data::Secret(kApiKey);
        s.voiceConfigId = kConfigId;
        s.voiceServiceCaFile = identity.certificateFile;
        engine::Settings::SetCurrent(s);
    }
    ~VoiceServicePeer() {
        server_.reset();
        engine::Settings::SetCurrent(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    voicesvc::VoiceServer& server() { return *server_; }
    int port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Steps the world (one frame each) until `done` holds, for at most `frames` frames and 60 s of real time.
    static bool StepUntil(engine::World& world, const std::function<bool()>& done, int frames = 6000,
                          double delta = 1.0 / 60.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done()) return true;
            world.Step(delta);
            std::this_thread::yield();
        }
        return done();
    }
    // Waits in real time (frames of zero length, so no audio is recorded) until `done` holds.
    static bool WaitUntil(engine::World& world, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            world.Step(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    engine::Settings previous_;
    std::filesystem::path folder_;
    std::unique_ptr<voicesvc::VoiceServer> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
