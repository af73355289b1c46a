/*
 * Loads one catalogue texture at Start and gives it to a UI image, keeping the load's handle until
 * OnDestroy or until a later load takes its place.
 */
#include "module/ui/LoadAddressableBG.h"

#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(LoadAddressableBG)

void LoadAddressableBG::Describe(engine::TypeBuilder<LoadAddressableBG>& t) {
    t.Field("LoadingURL", &LoadAddressableBG::LoadingURL)
        .Field("targetImage", &LoadAddressableBG::targetImage);
}

void LoadAddressableBG::Start() {
    StartCoroutine(LoadAndApplyToUIImage(LoadingURL));
}

void LoadAddressableBG::OnDestroy() {
    if (handle_.IsValid()) engine::Content::Release(handle_);
}

engine::Task LoadAddressableBG::LoadAndApplyToUIImage(std::string addressableKey) {
    auto handle = engine::Content::LoadAssetAsync<engine::Texture2D>(addressableKey);
    co_await handle;
    // A null result counts as a failure even with a success status; the image then keeps its
    // sprite.
    if (handle.Status() != engine::AsyncOperationStatus::Succeeded || !handle.Result()) {
        engine::Log::Warning("Addressable texture load failed: " + handle.OperationException());
        co_return;
    }
    if (!targetImage) {
        engine::Log::Error("Target UI Image not assigned!");
        // Nothing will show this texture, so its load is given back at once.
        engine::Content::Release(handle);
        co_return;
    }
    // The sprite is the whole texture, pivot at its centre.
    targetImage->sprite = handle.Result();
    // The image already has the new sprite, so it no longer refers to the texture released here.
    if (handle_.IsValid()) engine::Content::Release(handle_);
    handle_ = handle;
}
