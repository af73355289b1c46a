#pragma once
// The camera button: a screenshot without the user interface, a shutter sound, the picture saved to the
// gallery album "CameraScreenshots" and a white flash.
#include <ctime>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {
class AudioSource;
}

class CameraController : public engine::Component {
    ENGINE_COMPONENT(CameraController, engine::Component)

public:
    static constexpr const char* kAlbum = "CameraScreenshots";
    static constexpr float kFlashSeconds = 0.5f;

    std::vector<engine::Ref<engine::GameObject>> UI_Object;
    engine::Ref<engine::AudioClip> cameraSnap;
    engine::Ref<engine::GameObject> FlashScreen;
    engine::Ref<engine::AudioSource> AS;

    static void Describe(engine::TypeBuilder<CameraController>& t);
    void Start() override;

    void OnScreenShot();
    engine::Task TakeScreenshotAndSave();

    // "yyyy-MM-dd_HH-mm-ss.png" of a local time.
    static std::string ScreenshotName(const std::tm& localTime);
};
