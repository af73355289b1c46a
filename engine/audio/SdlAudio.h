#pragma once
// The SDL2 audio subsystem, started once on first need and kept for the process. Acquire answers whether
// there is an audio system at all; without one (headless machines) capture and output devices stay absent.
namespace engine {

class SdlAudio {
public:
    static bool Acquire();
};

}  // namespace engine
