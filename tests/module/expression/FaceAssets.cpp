/*
 * Reads an animator controller file whole, has the engine parse it and keeps the result in the
 * shared asset list, where scene data finds it by key.
 */
#include "module/expression/FaceAssets.h"

#include <fstream>
#include <sstream>

namespace expression_test {

engine::AnimatorController* FaceAssets::Controller(const std::string& path, const std::string& key,
                                                   std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto asset = engine::LoadAnimatorControllerAsset(bytes.str(), key, error);
    if (!asset) return nullptr;
    auto* controller = static_cast<engine::AnimatorController*>(asset.get());
    // FindAsset compares names, so the key must become the asset's name.
    controller->setName(key);
    assets_.push_back(std::move(asset));
    return controller;
}

}  // namespace expression_test
