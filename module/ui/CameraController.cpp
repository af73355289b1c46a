/*
 * Takes a picture in one coroutine: it hides the listed interface objects, waits for the end of
 * the frame, reads the screen into a texture, writes that as a PNG in the app's data folder and
 * hands the file to the gallery. A failed step is logged and does not end the sequence, so the
 * interface comes back either way. The file in the data folder is only a stepping stone and is
 * removed at the end.
 */
#include "module/ui/CameraController.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Gallery.h"
#include "engine/platform/Screen.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(CameraController)

namespace {

namespace fs = std::filesystem;
using engine::Log;

std::tm LocalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// A failed open leaves the stream in its fail state and the write then does nothing, so the last
// test covers both a failed open and a failed write. An existing file of that name is replaced.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Unset or vanished references are skipped, so one empty entry does not keep the others from
// switching.
void SetActive(const std::vector<engine::Ref<engine::GameObject>>& objects, bool active) {
    for (const auto& object : objects) {
        if (engine::GameObject* go = object.get()) go->SetActive(active);
    }
}

}  // namespace

void CameraController::Describe(engine::TypeBuilder<CameraController>& t) {
    t.Field("UI_Object", &CameraController::UI_Object)
        .Field("cameraSnap", &CameraController::cameraSnap)
        .Field("FlashScreen", &CameraController::FlashScreen)
        .Method("OnScreenShot", &CameraController::OnScreenShot);
}

void CameraController::Start() {
    AS = GetComponent<engine::AudioSource>();
}

void CameraController::OnScreenShot() {
    StartCoroutine(TakeScreenshotAndSave());
}

std::string CameraController::ScreenshotName(const std::tm& localTime) {
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 at 14:07:09 give
    // "2024-03-05_14-07-09.png", 23 characters and the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d.png", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    return text;
}

engine::Task CameraController::TakeScreenshotAndSave() {
    SetActive(UI_Object, false);
    // The screen is read only after a frame has been drawn without the hidden objects; read at
    // once, it could still show them.
    co_await engine::WaitForEndOfFrame{};

    if (engine::AudioClip* snap = cameraSnap.get()) {
        if (engine::AudioSource* source = AS.get()) source->PlayOneShot(snap);
    }

    auto texture = std::make_unique<engine::Texture2D>(engine::Screen::Width(), engine::Screen::Height());
    std::string readError;
    const bool read = world().Service<engine::ScreenCapture>().ReadScreen(0, 0, *texture, readError);

    // The name is exact to the second, so two captures within one second get the same name; the
    // check of savedPath below notices when the gallery chose another.
    const std::string name = ScreenshotName(LocalNow());
    const fs::path path = fs::path(engine::Application::PersistentDataPath()) / name;
    if (!read) {
        // No picture without a renderer: nothing is written or saved, the rest of the capture still runs.
        Log::Error("Screenshot not taken: " + readError);
    } else if (!WriteFile(path, engine::EncodeToPNG(*texture))) {
        Log::Error("Screenshot not written to " + path.string());
    } else {
        const engine::GallerySaveResult saved = engine::Gallery::SaveImageToGallery(path, kAlbum, name);
        if (saved.permission == engine::GalleryPermission::Granted) {
            if (saved.savedPath.filename() != name)
                Log::Info("A screenshot named " + name + " was already in the album; this one is " +
                          saved.savedPath.filename().string());
            Log::Info("Screenshot saved to gallery: " + path.string());
        } else {
            Log::Error("Failed to save screenshot to gallery.");
        }
    }

    // Outside the branches above, so that a failed capture cannot leave the interface hidden.
    SetActive(UI_Object, true);

    if (engine::GameObject* flash = FlashScreen.get()) {
        if (auto* image = flash->GetComponent<engine::Image>()) {
            // The fade to 0 reads its current value through the getter, so the alpha has to be 1
            // before it begins.
            image->color.a = 1;
            engine::tween::Alpha(
                *image, [image] { return image->color.a; }, [image](float a) { image->color.a = a; }, 0,
                kFlashSeconds);
        }
    }

    texture.reset();
    // The overload with an error code does not throw, and a path that was never written is no
    // error for it.
    std::error_code ignored;
    fs::remove(path, ignored);
}
