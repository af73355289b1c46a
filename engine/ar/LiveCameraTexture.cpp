/*
 * Copies pictures from the room's camera feed of the same name into one texture. Play and Stop
 * enter and remove this object in the device's playing list, and the device calls Advance once a
 * frame while it is listed. The picture is chosen from the time since Play, so skipped frames do
 * not slow the feed.
 */
#include "engine/ar/LiveCameraTexture.h"

#include <cmath>

#include "engine/ar/ArDevice.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/core/World.h"
#include "engine/render/Texture2D.h"

namespace engine {

LiveCameraTexture::LiveCameraTexture(World& world, std::string deviceName, int requestedWidth,
                                     int requestedHeight)
    : device_(&world.Service<ArDevice>()),
      deviceAlive_(device_->alive_),
      deviceName_(std::move(deviceName)),
      requestedWidth_(requestedWidth),
      requestedHeight_(requestedHeight),
      texture_(std::make_unique<Texture2D>(kPlaceholderSize, kPlaceholderSize)) {
    texture_->setName(deviceName_);
}

LiveCameraTexture::~LiveCameraTexture() {
    Stop();
}

int LiveCameraTexture::width() const {
    return texture_->width();
}
int LiveCameraTexture::height() const {
    return texture_->height();
}

void LiveCameraTexture::Play() {
    // The weak reference is tested before the raw device pointer is used, as this object may
    // outlive the device.
    if (playing_ || deviceAlive_.expired()) return;
    playing_ = true;
    playStarted_ = device_->world().time().unscaledTime;
    device_->StartPlaying(this);
}

void LiveCameraTexture::Stop() {
    if (!playing_) return;
    playing_ = false;
    if (!deviceAlive_.expired()) device_->StopPlaying(this);
}

void LiveCameraTexture::Advance(double now, long long frame) {
    // Set before the early returns, so didUpdateThisFrame() turns false in a frame that brings no
    // new picture.
    currentFrame_ = frame;
    const RecordedRoom* room = device_->room();
    if (!room) return;
    const RecordedRoom::CameraFeed* feed = nullptr;
    for (const auto& f : room->cameras()) {
        // If several feeds share the name, the last one is used.
        if (f.name == deviceName_) feed = &f;
    }
    if (!feed || feed->frames.empty()) return;
    // The first picture comes a moment after the camera starts (textures advance before the updates, so
    // never in the frame that started it).
    const double running = now - playStarted_ - room->firstFrameSeconds();
    if (running < 0) return;
    int index = 0;
    // The recording loops. At 10 pictures a second with 30 frames, 3.25 seconds gives 32.5,
    // floored to 32, which wraps to frame 2. A rate of zero stays on the first frame.
    if (feed->fps > 0) index = int(std::fmod(std::floor(running * feed->fps), double(feed->frames.size())));
    if (index == shownFrame_) return;
    const Texture2D& picture = *feed->frames[size_t(index)];
    // Resizes the existing texture object, so images already showing it keep a valid pointer.
    if (picture.width() != texture_->width() || picture.height() != texture_->height())
        texture_->Reinitialize(picture.width(), picture.height());
    texture_->pixelData() = picture.pixelData();
    shownFrame_ = index;
    updatedFrame_ = frame;
}

}  // namespace engine
