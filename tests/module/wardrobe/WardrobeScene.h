#pragma once
// A content scene with what the wardrobe needs, for the wardrobe tests: "FittingRoomController" with the
// costume, outfit and material components, "GameManager" with the costume service client, "Directional
// Light", equip icons, and a companion "BEXO_v4(Clone)" with the ten slots as empty leaves of its rig
// (emptying a slot removes all its children; the tail slot is found by its tag),
// the loading indicator, the dust and its two lights. The content catalogue serves the wardrobe's fixture
// content from a file:// storage, everything already downloaded. The body-part materials are owned here.
// A scene per test: construct it, step it, drop it. It resets the module's shared statics both ways.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/render/Material.h"
#include "support/ContentStorage.h"
#include "support/LoopbackHttpServer.h"

namespace engine {
class GameObject;
class Light;
class Transform;
}  // namespace engine
class BEXO_LightController;
class CharacterCostumeData;
class CharacterCustomizationController;
class CharacterOutfitController;
struct GettingInfoFromReact_Costume;

namespace wardrobe_test {

// The equipped-item endpoint of the costume service on loopback. Answers with one entry of the current
// equipment id; while held, requests wait until Release (or until the server stops).
class EquippedItemService {
public:
    explicit EquippedItemService(int equipmentId, bool held = false);
    ~EquippedItemService();

    void Release();
    void SetEquipmentId(int id) { equipmentId_ = id; }
    std::string BaseUrl() const { return server_->BaseUrl(); }
    int Requests() const { return requests_; }

private:
    std::atomic<int> equipmentId_;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_;
    bool stopping_ = false;
    std::unique_ptr<testing_support::LoopbackHttpServer> server_;
};

// The equipped list as the costume service client keeps it, with these equipment ids in order.
GettingInfoFromReact_Costume EquippedList(const std::vector<int>& equipmentIds);

struct SceneOptions {
    std::string headNow;
    std::string itemCurrentCode = "Cat_001";
    // Catalogue keys left out of the storage.
    std::set<std::string> withoutKeys;
    // Where the costume service is; empty: a loopback port nobody listens on.
    std::string serviceBaseUrl;
};

class WardrobeScene {
public:
    static constexpr double kStep = 0.01;

    explicit WardrobeScene(const std::string& name, SceneOptions options = {});
    ~WardrobeScene();
    WardrobeScene(const WardrobeScene&) = delete;
    WardrobeScene& operator=(const WardrobeScene&) = delete;

    void StepFor(double seconds);
    // Steps (kStep, then a millisecond of wall-clock) until done(); false after `limit` of wall-clock.
    bool StepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    // Frames without game time until done(): network completions arrive at a chosen moment of game time.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    double Now() const { return world.time().time; }

    // Names of the direct children of a slot, in order.
    static std::vector<std::string> ChildNames(const engine::Transform* slot);
    std::filesystem::path CostumeFile() const;

    engine::Settings savedSettings;
    std::filesystem::path dataFolder;
    testing_support::ContentStorage storage;
    engine::World world;

    engine::GameObject* companion = nullptr;
    engine::GameObject* fittingRoomController = nullptr;
    CharacterCostumeData* costume = nullptr;
    CharacterOutfitController* outfit = nullptr;
    CharacterCustomizationController* materials = nullptr;
    BEXO_LightController* lights = nullptr;
    engine::Light* mainLight = nullptr;
    engine::Light* frontLight = nullptr;
    engine::Light* backLight = nullptr;
    std::vector<engine::GameObject*> icons;  // "Default", "Tomato_001", "Cat_001", "Brocolli_001"

    // The companion's body-part materials: shader "BEXO/Body", grey "_BaseColor", "_Smoothness" 0.1 and
    // "_OutlineWidth" 0.02 (which no costume material has). Twelve, in CharacterCustomizationController's
    // field order, the ears included.
    std::vector<std::unique_ptr<engine::Material>> bodyParts;
    engine::Material* BodyPart(std::string_view name) const;

private:
    static void ResetShared();
};

}  // namespace wardrobe_test
