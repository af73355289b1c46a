#pragma once
// The lobby background: loads the host's wallpaper (a web address or a catalogue texture key) with the
// default image as fallback, converts it to sRGB and puts it on the background surface's material.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Renderer;
class Texture2D;
}  // namespace engine

class ImageLoader : public engine::Component {
    ENGINE_COMPONENT(ImageLoader, engine::Component)

public:
    static inline const std::string kDefaultImagePath =
        "/public/remote_resources/lobby_background/system/background1.png";

    std::string imageUrl;
    std::string addressableURl;
    engine::Ref<engine::Renderer> targetRenderer;
    bool _isFittingRoom = false;

    ImageLoader();
    ~ImageLoader() override;
    static void Describe(engine::TypeBuilder<ImageLoader>& t);

    void Start() override;
    void OnEnable() override;

    void UpdateLobbyBG();
    void UpdateLobbyBG_Addressables(std::string addressableName);
    // The host-bridge entry: the catalogue load with this loader's own `imageUrl` as the fallback.
    void LoadAddressableWithDefaultFallback(std::string addressableKey);
    engine::Task LoadAndApplyTexture(std::string url, std::string fallbackUrl);
    engine::Task LoadAddressableAndApplyTexture(std::string addressableKey, std::string fallbackUrl);

    // The picture on the surface now (owned here: the material only refers to it).
    engine::Texture2D* currentTexture() const { return current_.get(); }

private:
    void Apply(const engine::Texture2D& source);
    // Loads the host's wallpaper (a web address or a catalogue key) and remembers it as settled.
    engine::Task LoadWallpaper(std::string wallpaper, bool webAddress);
    void StartWallpaperLoad();

    std::unique_ptr<engine::Texture2D> current_;
    bool started_ = false;
    // The wallpaper whose load last finished, one way or the other.
    std::string settled_;
};
