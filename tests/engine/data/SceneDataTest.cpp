#include "engine/data/SceneData.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {
namespace {

class Widget : public Component {
    ENGINE_COMPONENT(Widget, Component)
public:
    int count = 0;
    float speed = 1;
    std::string title;
    bool flag = false;
    Vector3 offset{};
    Color tint{};
    AssetReference scene;
    Ref<GameObject> target;
    Ref<Widget> buddy;
    Ref<Transform> anchor;
    std::vector<Ref<GameObject>> items;
    std::vector<std::string> names;
    // What Awake saw: every field is set before any hook runs.
    bool targetSetAtAwake = false;

    static void Describe(TypeBuilder<Widget>& t) {
        t.Field("count", &Widget::count)
            .Field("speed", &Widget::speed)
            .Field("title", &Widget::title)
            .Field("flag", &Widget::flag)
            .Field("offset", &Widget::offset)
            .Field("tint", &Widget::tint)
            .Field("scene", &Widget::scene)
            .Field("target", &Widget::target)
            .Field("buddy", &Widget::buddy)
            .Field("anchor", &Widget::anchor)
            .Field("items", &Widget::items)
            .Field("names", &Widget::names);
    }
    void Awake() override { targetSetAtAwake = static_cast<bool>(target); }
};
ENGINE_REGISTER_COMPONENT(Widget)

const char* kScene = R"({
  "scene": "MainScene",
  "objects": [
    {"name": "MainController", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Widget", "fields": {
        "count": 4, "speed": 2.5, "title": "hello", "flag": true, "offset": {"x": 1, "y": 0, "z": -1},
        "tint": [1, 0, 0, 0.5], "scene": "MainScene",
        "target": "BEXO/BEXO_Holder", "buddy": "BEXO", "anchor": "BEXO/BEXO_Holder",
        "items": ["BEXO", "MainController"], "names": ["a", "b"]}}]},
    {"name": "BEXO", "tag": "Player", "layer": "UI",
     "components": [{"type": "Widget", "enabled": false}],
     "children": [{"name": "BEXO_Holder", "active": false, "scale": [2, 2, 2]}]}
  ]
})";

TEST(SceneData, LoadsObjectsFieldsAndReferencesBeforeAwake) {
    World world;
    std::string error;
    auto doc = SceneDocument::Parse(kScene, "MainScene.json", error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->sceneName(), "MainScene");
    EXPECT_EQ(doc->objectCount(), 3u);

    auto op = world.sceneManager().LoadSceneAsync(doc->sceneName(), "MainScene.json", doc->Builder(world),
                                                  LoadSceneMode::Single);
    world.Step(0.1);
    ASSERT_TRUE(op->succeeded());

    GameObject* controller = world.Find("MainController");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->scene()->name(), "MainScene");
    EXPECT_NEAR(controller->transform()->position().y, 2.0f, 1e-6);
    EXPECT_NEAR(controller->transform()->eulerAngles().y, 90.0f, 1e-3);
    auto* w = controller->GetComponent<Widget>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, 4);
    EXPECT_FLOAT_EQ(w->speed, 2.5f);
    EXPECT_EQ(w->title, "hello");
    EXPECT_TRUE(w->flag);
    EXPECT_FLOAT_EQ(w->offset.z, -1.0f);
    EXPECT_FLOAT_EQ(w->tint.a, 0.5f);
    EXPECT_EQ(w->scene.RuntimeKey(), "MainScene");
    EXPECT_TRUE(w->targetSetAtAwake);

    GameObject* bexo = world.Find("BEXO");
    ASSERT_NE(bexo, nullptr);
    EXPECT_EQ(bexo->tag(), "Player");
    EXPECT_EQ(bexo->layer(), 5);
    Transform* holder = bexo->transform()->Find("BEXO_Holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->gameObject()->activeSelf());
    EXPECT_EQ(w->target.get(), holder->gameObject());
    EXPECT_EQ(w->anchor.get(), holder);
    EXPECT_EQ(w->buddy.get(), bexo->GetComponent<Widget>());
    EXPECT_FALSE(bexo->GetComponent<Widget>()->enabled());
    ASSERT_EQ(w->items.size(), 2u);
    EXPECT_EQ(w->items[1].get(), controller);
    EXPECT_EQ(w->names, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneData, TemplateInstancesAreIndependentCopies) {
    World world;
    std::string error;
    auto doc = SceneDocument::Parse(
        R"({"template": {"name": "Prop", "components": [{"type": "Widget", "fields": {"target": "Prop/Child"}}],
            "children": [{"name": "Child"}]}})",
        "Prop.json", error);
    ASSERT_TRUE(doc) << error;
    EXPECT_TRUE(doc->isTemplate());
    auto a = doc->Instantiate(world, nullptr);
    auto b = doc->Instantiate(world, nullptr);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(a[0]->GetComponent<Widget>()->target.get(), a[0]->transform()->Find("Child")->gameObject());
    EXPECT_EQ(b[0]->GetComponent<Widget>()->target.get(), b[0]->transform()->Find("Child")->gameObject());
}

TEST(SceneData, ErrorsNameFileObjectPathAndFieldAndLoadNothing) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"scene":"S","objects":[{"name":"A","children":[{"name":"B","components":[{"type":"NoSuchType"}]}]}]})",
         "bad.json: A/B: unknown component type \"NoSuchType\""},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"Widget","fields":{"nope":1}}]}]})",
         "bad.json: A: Widget.nope: unknown field"},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"Widget","fields":{"count":"four"}}]}]})",
         "bad.json: A: Widget.count: expected an integer"},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"Widget","fields":{"target":"A/Missing"}}]}]})",
         "bad.json: A: Widget.target: reference to a missing object \"A/Missing\""},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"Widget","fields":{"buddy":"A"}}]}]})",
         nullptr},
        {R"({"scene":"S","objects":[{"name":"A"},{"name":"B","components":[{"type":"Widget","fields":{"buddy":"A"}}]}]})",
         "bad.json: B: Widget.buddy: \"A\" has no Widget"},
        {R"({"scene":"S","objects":[{"name":"A","components":[{"type":"Widget","fields":{"names":["x", 2]}}]}]})",
         "bad.json: A: Widget.names[1]: expected a text"},
        {R"({"objects":[]})",
         "bad.json: <document>: a scene document needs \"scene\" (its name) or \"template\""},
    };
    for (const auto& c : cases) {
        World world;
        std::string error;
        auto doc = SceneDocument::Parse(c.text, "bad.json", error);
        if (!c.expected) {
            EXPECT_TRUE(doc) << error;
            continue;
        }
        EXPECT_FALSE(doc) << c.text;
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(world.objectCount(), 0u);
    }
}

TEST(SceneData, JsonThatDoesNotParseIsACleanError) {
    std::string error;
    EXPECT_FALSE(SceneDocument::Parse("{\"scene\": ", "x.json", error));
    EXPECT_EQ(error.rfind("x.json: ", 0), 0u);
    EXPECT_FALSE(SceneDocument::Parse(std::string(100000, '['), "deep.json", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine
