#pragma once
// A live picture from one of the device's cameras (ArDevice::devices()). Until the first frame arrives
// after Play it is 16 × 16 pixels of black; from then on it has the camera's picture size and its
// pictures change at the camera's rate. Stop keeps the last picture. The texture object stays the same
// for the whole life of this object, so images can show it once. Owned by its user; main thread only.
#include <memory>
#include <string>

namespace engine {

class ArDevice;
class Texture2D;
class World;

class LiveCameraTexture {
public:
    static constexpr int kPlaceholderSize = 16;

    // The requested size is a wish: the recorded device delivers its pictures as they are.
    LiveCameraTexture(World& world, std::string deviceName, int requestedWidth, int requestedHeight);
    ~LiveCameraTexture();
    LiveCameraTexture(const LiveCameraTexture&) = delete;
    LiveCameraTexture& operator=(const LiveCameraTexture&) = delete;

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    bool didUpdateThisFrame() const { return updatedFrame_ == currentFrame_; }

    const std::string& deviceName() const { return deviceName_; }
    int requestedWidth() const { return requestedWidth_; }
    int requestedHeight() const { return requestedHeight_; }
    int width() const;
    int height() const;
    Texture2D* texture() const { return texture_.get(); }

private:
    friend class ArDevice;
    void Advance(double now, long long frame);

    ArDevice* device_;
    std::weak_ptr<bool> deviceAlive_;
    std::string deviceName_;
    int requestedWidth_, requestedHeight_;
    std::unique_ptr<Texture2D> texture_;
    bool playing_ = false;
    double playStarted_ = 0;
    int shownFrame_ = -1;
    long long updatedFrame_ = -1, currentFrame_ = 0;
    size_t index_ = 0;  // in the device's playing list
};

}  // namespace engine
