/*
 * Checks which material a renderer ends up using: the shared asset, its own copy, or a property
 * block laid over either. The fixture supplies a white and a black material, so a colour tells
 * which one a copy came from. The last test takes the data route instead, where a scene document
 * names renderers by type and finds materials by key through the Materials source.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {
namespace {

class RendererTest : public ::testing::Test {
protected:
    RendererTest() {
        body.SetColor("_BaseColor", Color::White());
        eyes.SetColor("_BaseColor", Color::Black());
    }
    World world;
    // The tests pass the addresses of these two as shared assets. They belong to the fixture, so
    // destroying a renderer must not destroy them.
    Material body{"Mat_Body", Shader::Find("Companion/Lit")};
    Material eyes{"Mat_Eyes", Shader::Find("Companion/Lit")};
};

TEST_F(RendererTest, MaterialGivesThisRendererItsOwnCopyOnceAndLeavesTheSharedOneAlone) {
    auto* a = world.CreateGameObject("A")->AddComponent<MeshRenderer>();
    auto* b = world.CreateGameObject("B")->AddComponent<MeshRenderer>();
    a->setSharedMaterial(&body);
    b->setSharedMaterial(&body);

    // The first call makes the copy and puts it in the slot, so sharedMaterial() returns the copy
    // from then on. Code that needs the asset itself must read it before calling material().
    Material* own = a->material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &body);
    EXPECT_EQ(own->name(), "Mat_Body (Instance)");
    EXPECT_EQ(a->material(), own);        // made once
    EXPECT_EQ(a->sharedMaterial(), own);  // and put in place of the asset
    own->SetColor("_BaseColor", Color::Red());
    EXPECT_EQ(body.GetColor("_BaseColor"), Color::White());
    EXPECT_EQ(b->sharedMaterial(), &body);

    // Assigning a material uses it as it is; asking for the instance again copies that one.
    a->setMaterial(&eyes);
    EXPECT_EQ(a->sharedMaterial(), &eyes);
    Material* ownEyes = a->material();
    EXPECT_NE(ownEyes, &eyes);
    // Black shows that the new copy was taken from eyes and not from the earlier copy of body,
    // which is red by now.
    EXPECT_EQ(ownEyes->GetColor("_BaseColor"), Color::Black());
}

TEST_F(RendererTest, MaterialsCopiesEverySlotAndTheCopiesDieWithTheRenderer) {
    GameObject* go = world.CreateGameObject("Tree");
    auto* r = go->AddComponent<SkinnedMeshRenderer>();
    // The empty middle slot must stay empty and keep its place, so that the slots after it don't
    // shift.
    r->setSharedMaterials({&body, nullptr, &eyes});
    std::vector<Material*> own = r->materials();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_NE(own[0], &body);
    EXPECT_EQ(own[1], nullptr);
    EXPECT_NE(own[2], &eyes);
    // Asking again returns the same pointers, so copies are made once per slot.
    EXPECT_EQ(r->materials(), own);

    // The Ref turns false when its target is destroyed, which lets the test ask about the copy
    // without touching a dead pointer.
    Ref<Material> copy(own[0]);
    world.DestroyImmediate(go);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(body.IsAlive());
}

TEST_F(RendererTest, PropertyBlockOverridesOneRendererWithoutTouchingItsMaterials) {
    auto* r = world.CreateGameObject("Rock")->AddComponent<MeshRenderer>();
    r->setSharedMaterial(&body);
    MaterialPropertyBlock block;
    r->GetPropertyBlock(block);
    EXPECT_TRUE(block.isEmpty());

    block.SetColor("_BaseColor", {1, 1, 1, 0.35f});
    r->SetPropertyBlock(block);
    EXPECT_TRUE(r->HasPropertyBlock());
    EXPECT_EQ(r->EffectiveColor("_BaseColor"), (Color{1, 1, 1, 0.35f}));
    EXPECT_EQ(body.GetColor("_BaseColor"), Color::White());

    // Setting an empty block removes the override, and the material's own colour shows again.
    r->SetPropertyBlock(MaterialPropertyBlock{});
    EXPECT_FALSE(r->HasPropertyBlock());
    EXPECT_EQ(r->EffectiveColor("_BaseColor"), Color::White());
}

// Looks materials up in a map filled by the test and does not own them. Another asset type or an
// unknown key gives null.
class Materials final : public AssetSource {
public:
    std::map<std::string, Object*> byKey;
    Object* FindAsset(std::string_view type, std::string_view key) const override {
        if (type != Material::kAssetType) return nullptr;
        // The map compares std::string keys, so the view has to be copied into one for the lookup.
        auto it = byKey.find(std::string(key));
        return it == byKey.end() ? nullptr : it->second;
    }
};

TEST_F(RendererTest, SceneDataNamesRenderersByTypeAndMaterialsByKey) {
    Materials assets;
    assets.byKey = {{"Mat_Body", &body}, {"Mat_Eyes", &eyes}};
    std::string error;
    auto doc = SceneDocument::Parse(R"({"template": {"name": "BEXO", "children": [
        {"name": "Body", "components": [{"type": "SkinnedMeshRenderer",
                                          "fields": {"sharedMaterials": ["Mat_Body", "Mat_Eyes"]}}]},
        {"name": "Hat", "components": [{"type": "MeshRenderer", "enabled": false,
                                         "fields": {"sharedMaterials": ["Mat_Eyes"]}}]}]}})",
                                    "BEXO.json", error, &assets);
    ASSERT_TRUE(doc) << error;
    auto roots = doc->Instantiate(world, nullptr);
    ASSERT_EQ(roots.size(), 1u);
    // The result is expected in document order, Body before Hat, and the indices below rely on
    // that.
    auto renderers = roots[0]->GetComponentsInChildren<Renderer>(true);
    ASSERT_EQ(renderers.size(), 2u);
    // The list holds base class pointers, so the cast is what proves which type the scene data
    // created.
    EXPECT_NE(dynamic_cast<SkinnedMeshRenderer*>(renderers[0]), nullptr);
    EXPECT_EQ(renderers[0]->sharedMaterials(), (std::vector<Material*>{&body, &eyes}));
    EXPECT_NE(dynamic_cast<MeshRenderer*>(renderers[1]), nullptr);
    EXPECT_FALSE(renderers[1]->enabled());
    EXPECT_EQ(renderers[1]->sharedMaterial(), &eyes);
}

}  // namespace
}  // namespace engine
