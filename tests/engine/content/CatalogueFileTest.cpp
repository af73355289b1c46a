/*
 * Parses small catalogue texts and checks what can be looked up in them, and which texts are
 * refused with what message. Catalogue writes a valid text of one bundle and two assets; tests
 * vary its bundle path or append an asset, so that one thing differs from a good file. A refused
 * text gives an empty result and fills the error, while an accepted one answers by key, label and
 * bundle path. The last test tries the path rule on its own, without a catalogue around it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/content/CatalogueFile.h"
#include "engine/content/Sha256.h"

namespace engine {
namespace {

// The hash of a five-letter text, which fits the size of 5 that Catalogue writes beside it.
const std::string kHash = Sha256Hex("bytes");

// The path goes in three times, so the bundle and its assets agree, and it goes in as it stands: a
// backslash must already be escaped for JSON. The extra asset follows the last one directly, so
// its text has to begin with a comma.
std::string Catalogue(const std::string& bundlePath, const std::string& extraAsset = "") {
    return R"({"version": "1.0.0",
      "bundles": [{"path": ")" +
           bundlePath + R"(", "size": 5, "sha256": ")" + kHash + R"("}],
      "assets": [{"key": "BEXO_v4", "kind": "template", "bundle": ")" +
           bundlePath + R"(",
                  "labels": ["Template"], "dependencies": ["Mat_Body"]},
                 {"key": "Mat_Body", "kind": "material", "bundle": ")" +
           bundlePath + R"(", "labels": ["Material"]})" + extraAsset + "]}";
}

TEST(CatalogueFile, ReadsBundlesAssetsLabelsAndDependencies) {
    std::string error;
    auto file = CatalogueFile::Parse(Catalogue("templates/BEXO_v4.json"), error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->version(), "1.0.0");
    ASSERT_EQ(file->bundles().size(), 1u);
    EXPECT_EQ(file->bundles()[0].size, 5u);
    EXPECT_EQ(file->bundles()[0].sha256, kHash);
    const CatalogueAsset* bexo = file->FindAsset("BEXO_v4");
    ASSERT_NE(bexo, nullptr);
    EXPECT_EQ(bexo->kind, "template");
    // Dependencies are kept as keys, to be looked up with FindAsset, which gives null for a key
    // that is not there.
    EXPECT_EQ(bexo->dependencies, std::vector<std::string>{"Mat_Body"});
    ASSERT_EQ(file->AssetsWithLabel("Material").size(), 1u);
    EXPECT_EQ(file->AssetsWithLabel("Material")[0]->key, "Mat_Body");
    EXPECT_TRUE(file->AssetsWithLabel("Nothing").empty());
    EXPECT_EQ(file->FindAsset("Missing"), nullptr);
}

TEST(CatalogueFile, IndexedLookupsNameEachAssetOnceAndSurviveACopy) {
    std::string error;
    auto parsed = CatalogueFile::Parse(
        Catalogue(
            "a.json",
            R"(, {"key": "Mat_Head", "kind": "material", "bundle": "a.json", "labels": ["Material", "Head", "Material"]})"),
        error);
    ASSERT_TRUE(parsed) << error;
    const CatalogueFile copy = *parsed;  // indexes are positions: a copy looks up its own entries
    // The original is destroyed before any lookup, so a copy that still led into it would not
    // pass.
    parsed.reset();
    std::vector<std::string> materials;
    for (const CatalogueAsset* asset : copy.AssetsWithLabel("Material")) materials.push_back(asset->key);
    // Mat_Head carries the label Material twice and must still be listed once.
    EXPECT_EQ(materials, (std::vector<std::string>{"Mat_Body", "Mat_Head"})) << "file order, each once";
    ASSERT_NE(copy.FindAsset("Mat_Head"), nullptr);
    // Comparing addresses shows that the lookup leads into the copy's own list, where the added
    // asset comes third.
    EXPECT_EQ(copy.FindAsset("Mat_Head"), &copy.assets()[2]);
    EXPECT_EQ(&copy.BundleOf(*copy.FindAsset("Mat_Head")), copy.FindBundle("a.json"));
    EXPECT_EQ(copy.FindBundle("b.json"), nullptr);
    EXPECT_EQ(copy.AssetsWithLabel("Head").size(), 1u);
}

TEST(CatalogueFile, UpperCaseHashesAreReadAsLowerCase) {
    std::string text = Catalogue("a.json");
    std::string upper = kHash;
    // toupper is defined only for values of unsigned char and EOF, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text.replace(text.find(kHash), kHash.size(), upper);
    std::string error;
    auto file = CatalogueFile::Parse(text, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->bundles()[0].sha256, kHash);
}

// The fragment is just the telling part of the message, so the words around it can change without
// touching the tests.
struct BadCatalogue {
    const char* name;
    std::string text;
    const char* errorFragment;
};

TEST(CatalogueFile, RefusesBadFilesWithAClearText) {
    // Where a case builds on Catalogue, the rest of the text is valid, so the fragment shows which
    // check refused it. An unlisted bundle, a repeated key and an unknown dependency are faults
    // between entries, found only by comparing one with another.
    const std::vector<BadCatalogue> cases = {
        {"not JSON", "{\"version\": ", "not valid JSON"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"no assets", R"({"version": "1", "bundles": []})", "lacks \"assets\""},
        {"parent path", Catalogue("../secrets.json"), "outside the storage"},
        {"inner parent path", Catalogue("scenes/../../x.json"), "outside the storage"},
        {"absolute path", Catalogue("/etc/passwd"), "outside the storage"},
        {"backslash", Catalogue("scenes\\\\x.json"), "outside the storage"},
        {"scheme", Catalogue("http://elsewhere/x.json"), "outside the storage"},
        {"percent escape", Catalogue("%2e%2e/x.json"), "outside the storage"},
        {"negative size",
         R"({"version": "1", "bundles": [{"path": "a", "size": -1, "sha256": ")" + kHash +
             R"("}], "assets": []})",
         "size must be a whole number"},
        {"short hash",
         R"({"version": "1", "bundles": [{"path": "a", "size": 1, "sha256": "abc"}], "assets": []})",
         "64 hexadecimal digits"},
        {"unlisted bundle",
         R"({"version": "1", "bundles": [], "assets": [{"key": "k", "kind": "scene", "bundle": "a"}]})",
         "is not listed"},
        {"duplicate key",
         Catalogue("a.json", R"(, {"key": "Mat_Body", "kind": "material", "bundle": "a.json"})"),
         "listed twice"},
        {"unknown dependency",
         Catalogue("a.json",
                   R"(, {"key": "X", "kind": "material", "bundle": "a.json", "dependencies": ["Nope"]})"),
         "unknown key \"Nope\""},
        {"label not a text",
         Catalogue("a.json", R"(, {"key": "X", "kind": "m", "bundle": "a.json", "labels": [3]})"),
         "labels must be a list of non-empty texts"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(CatalogueFile::Parse(c.text, error)) << c.name;
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.name << ": " << error;
    }
}

TEST(CatalogueFile, SafeBundlePathsArePlainRelativePaths) {
    for (const char* good : {"a.json", "scenes/MainScene.json", "textures/ui/bg-1_x+2.png"}) {
        EXPECT_TRUE(CatalogueFile::IsSafeBundlePath(good)) << good;
    }
    // The rule looks at the text and does not resolve it: a/../b would stay inside the storage,
    // yet it is refused for its parent step. Empty parts, as in a//b or a/, are refused as well,
    // and so are spaces, colons, question marks and percent signs.
    for (const char* bad : {"", "/a", "a/", "a//b", ".", "..", "a/../b", "./a", "a\\b", "c:/a", "file:///a",
                            "a b", "a?x=1", "%41"}) {
        EXPECT_FALSE(CatalogueFile::IsSafeBundlePath(bad)) << bad;
    }
}

}  // namespace
}  // namespace engine
