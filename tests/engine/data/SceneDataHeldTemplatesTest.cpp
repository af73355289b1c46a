// Object templates that a scene document holds itself ("templates"), referenced by fields as
// {"template": name} rather than by a catalogue key.
#include <gtest/gtest.h>

#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"

namespace engine {
namespace {

class TemplateHolder : public Component {
    ENGINE_COMPONENT(TemplateHolder, Component)
public:
    Ref<ObjectTemplate> chosen;
    std::vector<Ref<ObjectTemplate>> all;

    static void Describe(TypeBuilder<TemplateHolder>& t) {
        t.Field("chosen", &TemplateHolder::chosen).Field("all", &TemplateHolder::all);
    }
};
ENGINE_REGISTER_COMPONENT(TemplateHolder)

const char* kScene = R"({
  "scene": "FittingRoom_Scene",
  "templates": [
    {"name": "PartyHat", "position": [0, 0.5, 0], "children": [{"name": "Pompom", "position": [0, 0.3, 0]}]},
    {"name": "Bow", "scale": [2, 2, 2]}
  ],
  "objects": [
    {"name": "Button", "components": [{"type": "TemplateHolder", "fields": {
        "chosen": {"template": "PartyHat"}, "all": [{"template": "Bow"}, {"template": "PartyHat"}, null]}}]},
    {"name": "Point", "position": [1, 0, 0]}
  ]
})";

TEST(SceneDataHeldTemplates, FieldsHoldTheDocumentsTemplatesForAsLongAsTheSceneIsLoaded) {
    World world;
    std::string error;
    auto doc = SceneDocument::Parse(kScene, "FittingRoom_Scene.json", error);
    ASSERT_TRUE(doc) << error;
    // The templates are not objects of the scene.
    EXPECT_EQ(doc->objectCount(), 2u);
    auto op = world.sceneManager().LoadSceneAsync(doc->sceneName(), "FittingRoom_Scene.json",
                                                  doc->Builder(world), LoadSceneMode::Single);
    world.Step(0.1);
    ASSERT_TRUE(op->succeeded());
    EXPECT_EQ(world.Find("PartyHat"), nullptr);

    auto* holder = world.Find("Button")->GetComponent<TemplateHolder>();
    ASSERT_TRUE(holder->chosen);
    EXPECT_EQ(holder->chosen->name(), "PartyHat");
    ASSERT_EQ(holder->all.size(), 3u);
    EXPECT_EQ(holder->all[0]->name(), "Bow");
    EXPECT_EQ(holder->all[1].get(), holder->chosen.get());
    EXPECT_FALSE(holder->all[2]);

    // Copies go under a point with the template's own placement relative to it.
    Transform* point = world.Find("Point")->transform();
    GameObject* hat = holder->chosen->Instantiate(world, point);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->name(), "PartyHat(Clone)");
    EXPECT_EQ(hat->transform()->parent(), point);
    EXPECT_NEAR(hat->transform()->position().x, 1.0f, 1e-6);
    EXPECT_NEAR(hat->transform()->position().y, 0.5f, 1e-6);
    EXPECT_NE(hat->transform()->Find("Pompom"), nullptr);

    // The document may go; the scene keeps its templates. Unloading the scene lets them go.
    const Ref<ObjectTemplate> kept = holder->chosen;
    op.reset();
    doc.reset();
    world.Step(0.1);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->Instantiate(world, static_cast<Transform*>(nullptr)), nullptr);
    world.sceneManager().LoadSceneAsync(
        "Other", "Other.json", [](Scene&, std::string&) { return true; }, LoadSceneMode::Single);
    world.Step(0.1);
    world.Step(0.1);
    EXPECT_FALSE(kept);
}

TEST(SceneDataHeldTemplates, BadTemplatesAndReferencesAreCleanErrors) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"scene":"S","templates":[{"name":"Hat"}],"objects":[{"name":"A","components":[{"type":"TemplateHolder","fields":{"chosen":{"template":"Cap"}}}]}]})",
         "bad.json: A: TemplateHolder.chosen: reference to a missing template \"Cap\""},
        {R"({"scene":"S","templates":[{"name":"Hat"},{"name":"Hat"}],"objects":[]})",
         "bad.json: templates/Hat: a second template of this name"},
        {R"({"scene":"S","templates":{"name":"Hat"},"objects":[]})",
         "bad.json: <document>: \"templates\" must be a list"},
        {R"({"scene":"S","templates":[{"position":[0,0,0]}],"objects":[]})",
         "bad.json: templates: a template entry needs a \"name\" text"},
        {R"({"scene":"S","templates":[{"name":"Hat","components":[{"type":"NoSuchType"}]}],"objects":[]})",
         "bad.json#templates: Hat: unknown component type \"NoSuchType\""},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"TemplateHolder","fields":{"chosen":{"template":1}}}]}]})",
         "bad.json: A: TemplateHolder.chosen: expected an asset key or {\"template\": name}"},
    };
    for (const auto& c : cases) {
        World world;
        std::string error;
        EXPECT_FALSE(SceneDocument::Parse(c.text, "bad.json", error)) << c.text;
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(world.objectCount(), 0u);
    }
}

}  // namespace
}  // namespace engine
