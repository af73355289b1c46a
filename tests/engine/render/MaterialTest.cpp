/*
 * Tests shaders looked up by name and the materials built on them: typed properties, keywords,
 * passes, tags and render queue, and then loading the same state from JSON. A property keeps one
 * entry per name, and its declared type governs what later reads, writes and copies do. JSON
 * loading fills a material but leaves textures as keys, which a separate resolve step turns into
 * pointers. Textures are passed by address, so the tests compare pointers, not contents.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/render/AssetLoaders.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

Material MakeLit(std::string name = "Mat") {
    return Material(std::move(name), Shader::Find("Companion/Lit"));
}

TEST(Shader, FindGivesOneShaderPerNameAndNoneForAnEmptyName) {
    Shader* lit = Shader::Find("Companion/Lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->name(), "Companion/Lit");
    // The same name gives the same pointer, which is why other tests can compare shaders by
    // address.
    EXPECT_EQ(Shader::Find("Companion/Lit"), lit);
    EXPECT_NE(Shader::Find("Companion/Unlit"), lit);
    EXPECT_EQ(Shader::Find(""), nullptr);
}

TEST(Material, TypedPropertiesReadBackAndMissingOrMismatchedOnesReadZero) {
    Material m = MakeLit();
    Texture2D texture(2, 2);
    m.SetFloat("_Smoothness", 0.25f);
    m.SetInt("_Surface", 1);
    m.SetColor("_BaseColor", {0.1f, 0.2f, 0.3f, 0.4f});
    m.SetVector("_Tiling", {1, 2, 3, 4});
    m.SetTexture("_BaseMap", &texture);

    EXPECT_FLOAT_EQ(m.GetFloat("_Smoothness"), 0.25f);
    EXPECT_EQ(m.GetInt("_Surface"), 1);
    EXPECT_EQ(m.GetColor("_BaseColor"), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(m.GetVector("_Tiling"), (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(m.GetTexture("_BaseMap"), &texture);
    EXPECT_TRUE(m.HasProperty("_BaseMap"));

    EXPECT_FALSE(m.HasProperty("_Missing"));
    EXPECT_EQ(m.GetFloat("_Missing"), 0.0f);
    // The property exists but is a float, so reading it as a colour gives all zeros, alpha
    // included, and does not convert the number.
    EXPECT_EQ(m.GetColor("_Smoothness"), (Color{0, 0, 0, 0}));
    EXPECT_EQ(m.GetTexture("_BaseColor"), nullptr);
    EXPECT_EQ(m.GetFloat("_BaseMap"), 0.0f);

    // The filter goes by declared type, so the integer _Surface is not listed.
    EXPECT_EQ(m.GetPropertyNames(MaterialPropertyType::Float), (std::vector<std::string>{"_Smoothness"}));
    // Five setters, five entries: the failed reads above added nothing.
    EXPECT_EQ(m.properties().all().size(), 5u);
}

TEST(Material, NumbersAndFourFloatValuesShareASlotAndKeepTheirDeclaredType) {
    Material m = MakeLit();
    m.SetFloat("_SrcBlend", 1.0f);
    m.SetInt("_SrcBlend", 5);  // integer setter on a float property, as the transparency switch does
    // The first setter declared the type. The integer 5 goes into the same number slot and reads
    // back as 5.0, while the type stays Float.
    EXPECT_EQ(m.properties().Find("_SrcBlend")->type, MaterialPropertyType::Float);
    EXPECT_FLOAT_EQ(m.GetFloat("_SrcBlend"), 5.0f);

    m.SetColor("_Color", Color::Red());
    // A vector written to a colour property likewise changes the four values and not the type.
    m.SetVector("_Color", {0, 1, 0, 0.5f});
    EXPECT_EQ(m.properties().Find("_Color")->type, MaterialPropertyType::Color);
    EXPECT_EQ(m.GetColor("_Color"), (Color{0, 1, 0, 0.5f}));

    // Another slot replaces the property: one entry per name.
    Texture2D texture(1, 1);
    m.SetTexture("_SrcBlend", &texture);
    EXPECT_EQ(m.properties().Find("_SrcBlend")->type, MaterialPropertyType::Texture);
    EXPECT_EQ(m.GetFloat("_SrcBlend"), 0.0f);
    // One entry each for _SrcBlend and _Color, although _SrcBlend changed from a number to a
    // texture.
    EXPECT_EQ(m.properties().all().size(), 2u);
}

TEST(Material, CopyMatchingPropertiesTakesOnlyValuesWithTheSameNameAndType) {
    Material target = MakeLit("Head");
    target.SetColor("_BaseColor", Color::White());
    target.SetFloat("_Smoothness", 0.1f);
    // Declared as an integer here and as a float in the source. Copying needs equal types, unlike
    // the setters, which let integers and floats share a slot, so the 2 survives.
    target.SetInt("_Cull", 2);
    target.SetFloat("_OnlyOnTarget", 7);

    Material source = MakeLit("Wizard");
    source.SetColor("_BaseColor", Color::Blue());
    source.SetFloat("_Smoothness", 0.9f);
    source.SetFloat("_Cull", 0);          // same name, other type: skipped
    source.SetFloat("_OnlyOnSource", 3);  // not added

    target.CopyMatchingPropertiesFrom(source);
    EXPECT_EQ(target.GetColor("_BaseColor"), Color::Blue());
    EXPECT_FLOAT_EQ(target.GetFloat("_Smoothness"), 0.9f);
    EXPECT_EQ(target.GetInt("_Cull"), 2);
    EXPECT_FLOAT_EQ(target.GetFloat("_OnlyOnTarget"), 7);
    EXPECT_FALSE(target.HasProperty("_OnlyOnSource"));
}

TEST(Material, CloneCopiesEverythingAndThenLivesIndependently) {
    Material original = MakeLit("Tree");
    original.SetColor("_Color", Color::Green());
    original.EnableKeyword("_EMISSION");
    original.setRenderQueue(2450);
    original.SetOverrideTag("RenderType", "Opaque");
    original.SetShaderPassEnabled("DepthOnly", false);
    original.setGlobalIlluminationFlags(MaterialGlobalIlluminationFlags::RealtimeEmissive);

    auto copy = original.Clone();
    EXPECT_EQ(copy->name(), "Tree");
    EXPECT_EQ(copy->shader(), original.shader());
    EXPECT_EQ(copy->GetColor("_Color"), Color::Green());
    EXPECT_TRUE(copy->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(copy->renderQueue(), 2450);
    EXPECT_EQ(copy->GetTag("RenderType"), "Opaque");
    EXPECT_FALSE(copy->GetShaderPassEnabled("DepthOnly"));
    EXPECT_EQ(copy->globalIlluminationFlags(), MaterialGlobalIlluminationFlags::RealtimeEmissive);

    // Changes the copied state piece by piece and then reads the original again; a container
    // shared between the two would show the change on both sides.
    copy->SetColor("_Color", Color::Red());
    copy->DisableKeyword("_EMISSION");
    copy->setRenderQueue(3000);
    copy->SetOverrideTag("RenderType", "Transparent");
    copy->SetShaderPassEnabled("DepthOnly", true);
    EXPECT_EQ(original.GetColor("_Color"), Color::Green());
    EXPECT_TRUE(original.IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(original.renderQueue(), 2450);
    EXPECT_EQ(original.GetTag("RenderType"), "Opaque");
    EXPECT_FALSE(original.GetShaderPassEnabled("DepthOnly"));
}

TEST(Material, KeywordsPassesAndTagsFollowTheirRules) {
    Material m = MakeLit();
    m.EnableKeyword("_SURFACE_TYPE_TRANSPARENT");
    m.EnableKeyword("_ALPHAPREMULTIPLY_ON");
    // Enabling a keyword twice neither adds a second entry nor moves it: the list keeps the order
    // of first enabling.
    m.EnableKeyword("_SURFACE_TYPE_TRANSPARENT");
    EXPECT_EQ(m.shaderKeywords(),
              (std::vector<std::string>{"_SURFACE_TYPE_TRANSPARENT", "_ALPHAPREMULTIPLY_ON"}));
    m.DisableKeyword("_SURFACE_TYPE_TRANSPARENT");
    EXPECT_FALSE(m.IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT"));
    EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));

    // A pass nobody has touched counts as enabled.
    EXPECT_TRUE(m.GetShaderPassEnabled("ShadowCaster"));
    m.SetShaderPassEnabled("SHADOWCASTER", false);
    EXPECT_FALSE(m.GetShaderPassEnabled("ShadowCaster"));  // pass names ignore case
    m.SetShaderPassEnabled("shadowcaster", true);
    EXPECT_TRUE(m.GetShaderPassEnabled("SHADOWCASTER"));

    // The third argument is what comes back when the tag is not set.
    EXPECT_EQ(m.GetTag("RenderType", false, "none"), "none");
    m.SetOverrideTag("RenderType", "Transparent");
    EXPECT_EQ(m.GetTag("RenderType", false, "none"), "Transparent");
    // An empty value removes the override, so the fallback is returned again and not an empty
    // string.
    m.SetOverrideTag("RenderType", "");
    EXPECT_EQ(m.GetTag("RenderType", false, "none"), "none");
}

TEST(Material, MainColourAndTexturePreferTheLegacyNamesThenThePipelineNames) {
    struct Case {
        const char* has;       // property the material declares, or "" for none
        const char* expected;  // property the shortcut reads and writes
    };
    // With neither name declared, the setter creates _Color, the first choice.
    for (const Case& c : {Case{"_Color", "_Color"}, Case{"_BaseColor", "_BaseColor"}, Case{"", "_Color"}}) {
        Material m = MakeLit();
        // Skipped for the empty string, which leaves the material without any colour property.
        if (*c.has) m.SetColor(c.has, Color::Black());
        m.setColor(Color::Yellow());
        EXPECT_EQ(m.GetColor(c.expected), Color::Yellow()) << c.has;
        EXPECT_EQ(m.color(), Color::Yellow()) << c.has;
    }
    Material both = MakeLit();
    // _BaseColor is set first on purpose: _Color still wins, so the preference goes by name and
    // not by order of declaration.
    both.SetColor("_BaseColor", Color::Blue());
    both.SetColor("_Color", Color::Red());
    EXPECT_EQ(both.color(), Color::Red());

    Texture2D texture(1, 1);
    Material urp = MakeLit();
    // A null texture still declares the property. That is enough for the main texture to go to
    // _BaseMap and for no _MainTex to be created.
    urp.SetTexture("_BaseMap", nullptr);
    urp.setMainTexture(&texture);
    EXPECT_EQ(urp.GetTexture("_BaseMap"), &texture);
    EXPECT_FALSE(urp.HasProperty("_MainTex"));
    EXPECT_EQ(urp.mainTexture(), &texture);
}

TEST(MaterialJson, LoadsEveryMemberOfTheContentFormat) {
    const std::string json = R"({
        "name": "Mat_Body", "shader": "Companion/Lit", "renderQueue": 2450,
        "floats": {"_Smoothness": 0.5}, "ints": {"_Surface": 1},
        "colors": {"_BaseColor": [1, 0.5, 0.25], "_EmissionColor": [0, 1, 1, 8]},
        "vectors": {"_Tiling": [1, 2, 3, 4]}, "textures": {"_BaseMap": "tex/body.png", "_EmissionMap": "tex/face.png"},
        "keywords": ["_EMISSION"], "tags": {"RenderType": "Opaque"}, "disabledPasses": ["DepthOnly"]})";
    std::string error;
    auto asset = LoadMaterialAsset(json, "materials/body", error);
    ASSERT_NE(asset, nullptr) << error;
    // The loader returns a general asset, so the material's own members need a cast, and a null
    // result would mean another asset type.
    auto* m = dynamic_cast<Material*>(asset.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->assetType(), "material");
    EXPECT_EQ(m->name(), "Mat_Body");
    EXPECT_EQ(m->shader(), Shader::Find("Companion/Lit"));
    EXPECT_EQ(m->renderQueue(), 2450);
    EXPECT_FLOAT_EQ(m->GetFloat("_Smoothness"), 0.5f);
    // The JSON group decides the type: a number under "ints" becomes Int, one under "floats"
    // Float.
    EXPECT_EQ(m->properties().Find("_Surface")->type, MaterialPropertyType::Int);
    // Three components are enough for a colour; alpha is then 1.
    EXPECT_EQ(m->GetColor("_BaseColor"), (Color{1, 0.5f, 0.25f, 1}));
    // Components above 1 are kept as written and not clamped.
    EXPECT_EQ(m->GetColor("_EmissionColor"), (Color{0, 1, 1, 8}));
    EXPECT_EQ(m->GetVector("_Tiling"), (Vector4{1, 2, 3, 4}));
    EXPECT_TRUE(m->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(m->GetTag("RenderType"), "Opaque");
    EXPECT_FALSE(m->GetShaderPassEnabled("DepthOnly"));

    // Textures wait for their keys; a key nobody knows stays waiting.
    EXPECT_EQ(m->GetTexture("_BaseMap"), nullptr);
    // Both keys are still listed, since loading alone looks up no texture.
    EXPECT_EQ(m->UnresolvedTextureKeys(), (std::vector<std::string>{"tex/body.png", "tex/face.png"}));
    Texture2D body(4, 4);
    // The resolver is asked by key and may answer null. Here only the body texture is known, so
    // the face key remains in the unresolved list afterwards.
    m->ResolveTextures([&](const std::string& key) { return key == "tex/body.png" ? &body : nullptr; });
    EXPECT_EQ(m->GetTexture("_BaseMap"), &body);
    // The key can still be read after the pointer has been filled in.
    EXPECT_EQ(m->properties().GetTextureKey("_BaseMap"), "tex/body.png");
    EXPECT_EQ(m->UnresolvedTextureKeys(), (std::vector<std::string>{"tex/face.png"}));
}

TEST(MaterialJson, MissingNameAndShaderFallBackToTheKeyAndTheDefaultShader) {
    std::string error;
    // An empty object is valid input: no member is required, and the second argument serves as the
    // name.
    auto m = Material::Parse("{}", "Wizard_Centerpoint", error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->name(), "Wizard_Centerpoint");
    EXPECT_EQ(m->shader(), Shader::Find(Material::kDefaultShader));
    EXPECT_EQ(m->renderQueue(), Material::kGeometryQueue);
    EXPECT_TRUE(m->properties().empty());
}

TEST(MaterialJson, MalformedInputIsRefusedWithAMessageNamingTheMember) {
    // The fragment is the part of the error that must appear; for nested values it holds both the
    // group and the property name.
    struct Case {
        const char* json;
        const char* fragment;
    };
    // The limits behind the cases: a colour of two numbers is too short, a vector of five too
    // long, and integer members refuse fractions such as 0.5 or 1.5. An empty shader name is an
    // error, whereas leaving the member out selects the default shader.
    const Case cases[] = {
        {"{\"name\": ", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {"{\"name\": 3}", "\"name\""},
        {"{\"shader\": \"\"}", "\"shader\""},
        {"{\"renderQueue\": 1.5}", "\"renderQueue\""},
        {"{\"floats\": [1]}", "\"floats\" must be an object"},
        {"{\"floats\": {\"_Smoothness\": \"high\"}}", "\"floats\".\"_Smoothness\""},
        {"{\"ints\": {\"_Surface\": 0.5}}", "\"ints\".\"_Surface\""},
        {"{\"colors\": {\"_BaseColor\": [1, 1]}}", "\"colors\".\"_BaseColor\""},
        {"{\"colors\": {\"_BaseColor\": [1, 1, \"x\"]}}", "\"colors\".\"_BaseColor\""},
        {"{\"vectors\": {\"_Tiling\": [1, 2, 3, 4, 5]}}", "\"vectors\".\"_Tiling\""},
        {"{\"textures\": {\"_BaseMap\": 7}}", "\"textures\".\"_BaseMap\""},
        {"{\"keywords\": \"_EMISSION\"}", "\"keywords\""},
        {"{\"keywords\": [\"_EMISSION\", 1]}", "\"keywords\""},
        {"{\"disabledPasses\": [false]}", "\"disabledPasses\""},
        {"{\"tags\": {\"RenderType\": 1}}", "\"tags\".\"RenderType\""},
    };
    for (const Case& c : cases) {
        std::string error;
        // One bad member refuses the whole material: the result is null, never a partly filled
        // asset.
        EXPECT_EQ(LoadMaterialAsset(c.json, "key", error), nullptr) << c.json;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.json << " -> " << error;
    }
}

}  // namespace
}  // namespace engine
