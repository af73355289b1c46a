/*
 * Shows the front camera's live picture in `rawImage` and fits the image to the shape of the
 * frames. `Start` opens the first front-facing device, `Update` corrects the width once a real
 * frame size is known, and `OnDisable` stops the camera and detaches its texture before destroying
 * it. `webCamTexture` is null without a front camera and after `OnDisable`, and the methods that
 * use it then return early.
 */
#include "module/interaction/FrontCameraAccess.h"

#include "engine/ar/ArDevice.h"
#include "engine/ar/LiveCameraTexture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

ENGINE_REGISTER_COMPONENT(FrontCameraAccess)

namespace {
engine::RectTransform* RectOf(engine::RawImage* image) {
    return image ? image->GetComponent<engine::RectTransform>() : nullptr;
}
}  // namespace

void FrontCameraAccess::Describe(engine::TypeBuilder<FrontCameraAccess>& t) {
    t.Field("rawImage", &FrontCameraAccess::rawImage)
        .Method("AdjustAspectRatio", &FrontCameraAccess::AdjustAspectRatio)
        .Method("SetIOSScale", &FrontCameraAccess::SetIOSScale);
}

FrontCameraAccess::FrontCameraAccess() = default;
// Defaulted here, where `LiveCameraTexture` is a complete type, as the owning pointer needs that
// to delete it.
FrontCameraAccess::~FrontCameraAccess() = default;

void FrontCameraAccess::Start() {
    for (const engine::CameraDevice& device : world().Service<engine::ArDevice>().devices()) {
        if (!device.isFrontFacing) continue;
        webCamTexture = std::make_unique<engine::LiveCameraTexture>(
            world(), device.name, engine::Screen::Width(), engine::Screen::Height());
        break;
    }
    if (!webCamTexture) return;
    if (rawImage) {
        rawImage->texture = webCamTexture->texture();
        rawImage->material()->setMainTexture(webCamTexture->texture());
    }
    webCamTexture->Play();
}

void FrontCameraAccess::Update() {
    // A width up to `kRealFrameWidth` is not taken as a real frame size, so the image keeps its
    // shape until a larger one is reported.
    if (!webCamTexture || webCamTexture->width() <= kRealFrameWidth) return;
    engine::RectTransform* rect = RectOf(rawImage.get());
    if (!rect) return;
    const float height = rect->sizeDelta.y;
    // The height stays and the width follows the frame: a height of 400 with 640x480 frames gives
    // about 533.
    rect->sizeDelta.x = height * float(webCamTexture->width()) / float(webCamTexture->height());
}

void FrontCameraAccess::OnDisable() {
    if (!webCamTexture) return;
    webCamTexture->Stop();
    if (rawImage) {
        engine::Texture2D* shown = webCamTexture->texture();
        // Cleared only if the image still shows this texture, so one assigned by other code in the
        // meantime survives. It has to happen before the reset below destroys the texture.
        if (rawImage->texture.get() == shown) rawImage->texture = nullptr;
        engine::Material* m = rawImage->materialForRendering();
        if (m && m->mainTexture() == shown) m->setMainTexture(nullptr);
    }
    webCamTexture.reset();
}

void FrontCameraAccess::AdjustAspectRatio() {
    engine::RectTransform* rect = RectOf(rawImage.get());
    if (!webCamTexture || !rect) return;
    const float texW = float(webCamTexture->width()), texH = float(webCamTexture->height());
    const float screenW = float(engine::Screen::Width()), screenH = float(engine::Screen::Height());
    // Covers the whole screen and lets the longer side overflow. A 1280x720 frame on a 1080x1920
    // screen is relatively wider, so the height becomes 1920 and the width about 3413; in the
    // other case the width is matched and the height overflows.
    if (texW / texH > screenW / screenH) {
        rect->sizeDelta = engine::Vector2{screenH / texH * texW, screenH};
    } else {
        rect->sizeDelta = engine::Vector2{screenW, screenW / texW * texH};
    }
}

void FrontCameraAccess::SetIOSScale() {
    if (!rawImage) return;
    engine::Transform* t = rawImage->transform();
    const engine::Vector3 s = t->localScale();
    // Mirrors the image by setting x to -1 rather than negating it, so a repeated call does not
    // flip it back.
    t->setLocalScale(engine::Vector3{-1, s.y, s.z});
}
