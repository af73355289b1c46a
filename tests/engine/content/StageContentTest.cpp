// The build step that stages content and generates its catalogue (cmake/StageContent.cmake), run on a
// small fixture tree and then loaded through the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ContentTestSupport.h"
#include "engine/content/CatalogueFile.h"
#include "engine/content/ContentCatalogue.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

using namespace content_test;
namespace fs = std::filesystem;

// The first test stages this tree in place, while the second copies it to a temporary folder
// before editing, so the fixture in the source tree stays unchanged.
const fs::path kFixture = fs::path(COMPANION_SOURCE_DIR) / "tests/engine/content/fixtures/storage";
const fs::path kScript = fs::path(COMPANION_SOURCE_DIR) / "cmake/StageContent.cmake";
// Relative on purpose: the same suffix is joined to the source tree, where manifest.json is read,
// and to the staged tree, where the catalogue appears.
const fs::path kAndroid = "public/remote_resources/Android";

// The script's exit status; its output goes to `logFile`.
int Stage(const fs::path& source, const fs::path& dest, const fs::path& logFile) {
    // The -D definitions stand before -P because CMake hands a script only the variables defined
    // ahead of it. The quotes keep paths with spaces whole, and 2>&1 follows the file redirect so
    // that error messages reach the log too.
    const std::string command = "cmake \"-DSOURCE_DIR=" + source.string() +
                                "\" \"-DDEST_DIR=" + dest.string() + "\" -P \"" + kScript.string() +
                                "\" > \"" + logFile.string() + "\" 2>&1";
    // On POSIX this is a wait status rather than a plain exit code, so callers compare it with 0
    // and read nothing more into it.
    return std::system(command.c_str());
}

TEST(StageContent, StagedCatalogueDescribesTheStagedBytesAndLoads) {
    TempFolder out("staged");
    ASSERT_EQ(Stage(kFixture, out.path() / "storage", out.path() / "log.txt"), 0)
        << ReadFile(out.path() / "log.txt");
    const fs::path folder = out.path() / "storage" / kAndroid;
    // The manifest is input to the script; the staged folder carries the generated catalogue
    // instead.
    EXPECT_FALSE(fs::exists(folder / "manifest.json"));
    EXPECT_TRUE(
        fs::exists(out.path() / "storage/public/remote_resources/lobby_background/system/readme.txt"));

    std::string error;
    auto file = CatalogueFile::Parse(ReadFile(folder / "catalog_1.0.0.json"), error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->bundles().size(), 2u);
    // Sizes and hashes are recomputed from the staged files, because those are the bytes a loader
    // will read and check against the catalogue.
    for (const auto& bundle : file->bundles()) {
        const std::string bytes = ReadFile(folder / bundle.path);
        EXPECT_EQ(bundle.size, bytes.size()) << bundle.path;
        EXPECT_EQ(bundle.sha256, Sha256Hex(bytes)) << bundle.path;
    }
    EXPECT_EQ(file->FindAsset("Prop")->dependencies, std::vector<std::string>{"Tint"});

    // Declared before the world, so it is destroyed after it and the folder outlives the catalogue
    // that uses it.
    TempFolder cache("stage_cache");
    World world;
    auto& catalogue = world.Service<ContentCatalogue>();
    catalogue.SetCacheFolder(cache.path());
    RegisterTestMaterial(catalogue);
    auto load = catalogue.LoadContentCatalogAsync("file://" + (out.path() / "storage").generic_string() +
                                                  std::string(ContentCatalogue::kCatalogPath));
    // Loading advances with world frames. Asserting IsDone first tells a load that ran out of
    // frames apart from one that finished with an error.
    ASSERT_TRUE(StepUntil(world, [&] { return load.IsDone(); }));
    ASSERT_EQ(load.Status(), AsyncOperationStatus::Succeeded) << load.OperationException();
    auto prop = catalogue.InstantiateAsync("Prop");
    ASSERT_TRUE(StepUntil(world, [&] { return prop.IsDone(); }));
    ASSERT_EQ(prop.Status(), AsyncOperationStatus::Succeeded) << prop.OperationException();
    EXPECT_EQ(prop.Result()->name(), "Prop(Clone)");
    EXPECT_FLOAT_EQ(prop.Result()->transform()->position().y, 2.0f);
}

// Stages three ways into one destination: a first run, a rerun after edits, then runs that must
// fail. The later steps rely on the "purple" bytes left by the second run.
TEST(StageContent, ChangedBundlesGetFreshHashesAndABrokenManifestStopsBeforeStaging) {
    TempFolder work("restage");
    const fs::path source = work.path() / "source";
    const fs::path staged = work.path() / "staged";
    fs::copy(kFixture, source, fs::copy_options::recursive);
    ASSERT_EQ(Stage(source, staged, work.path() / "log.txt"), 0) << ReadFile(work.path() / "log.txt");

    WriteFile(source / kAndroid / "materials/Tint.txt", "purple");
    fs::remove(source / "public/remote_resources/lobby_background/system/readme.txt");
    ASSERT_EQ(Stage(source, staged, work.path() / "log.txt"), 0) << ReadFile(work.path() / "log.txt");
    std::string error;
    auto file = CatalogueFile::Parse(ReadFile(staged / kAndroid / "catalog_1.0.0.json"), error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->FindBundle("materials/Tint.txt")->sha256, Sha256Hex("purple"));
    EXPECT_FALSE(fs::exists(staged / "public/remote_resources/lobby_background/system/readme.txt"))
        << "files gone from the source leave the staged tree";

    // Snapshot of the last good catalogue, compared byte for byte after each failed run.
    const std::string catalogueBefore = ReadFile(staged / kAndroid / "catalog_1.0.0.json");
    struct Broken {
        const char* name;
        std::string manifest;
        const char* message;
    };
    const std::vector<Broken> cases = {
        {"missing bundle",
         R"({"version": "1.0.0", "bundles": [{"path": "materials/Gone.txt"}], "assets": []})", "is missing"},
        {"path outside", R"({"version": "1.0.0", "bundles": [{"path": "../../secret.txt"}], "assets": []})",
         "outside the storage"},
        {"unlisted bundle",
         R"({"version": "1.0.0", "bundles": [], "assets": [{"key": "Tint", "kind": "material", "bundle": "materials/Tint.txt"}]})",
         "unlisted bundle"},
        {"not JSON", "{\"version\": ", "version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source now differs from the staged "purple". Had the script copied bundles before
        // checking the manifest, the staged file would read "orange" after the failure.
        WriteFile(source / kAndroid / "materials/Tint.txt", "orange");
        WriteFile(source / kAndroid / "manifest.json", c.manifest);
        EXPECT_NE(Stage(source, staged, work.path() / "log.txt"), 0);
        EXPECT_NE(ReadFile(work.path() / "log.txt").find(c.message), std::string::npos)
            << ReadFile(work.path() / "log.txt");
        EXPECT_EQ(ReadFile(staged / kAndroid / "materials/Tint.txt"), "purple");
        EXPECT_EQ(ReadFile(staged / kAndroid / "catalog_1.0.0.json"), catalogueBefore);
    }
}

}  // namespace
}  // namespace engine
