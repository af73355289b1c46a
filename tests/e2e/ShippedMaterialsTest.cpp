// The shipped materials name our renderer's own shaders; the GL renderer picks unlit and gradient shading
// from the name, so a material meant to be flat must say so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace fs = std::filesystem;

TEST(ShippedMaterials, NameOurOwnShaders) {
    const fs::path dir =
        fs::path(COMPANION_BINARY_DIR) / "content/storage/public/remote_resources/Android/materials";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    const std::set<std::string> ours{"Companion/Lit", "Companion/Unlit", "Companion/Gradient"};
    std::map<std::string, std::string> shaderOf;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const nlohmann::json material = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(material.is_object()) << entry.path();
        const std::string shader = material.value("shader", "");
        EXPECT_TRUE(ours.count(shader)) << entry.path().filename() << " names \"" << shader << "\"";
        shaderOf[entry.path().stem().string()] = shader;
    }
    ASSERT_GT(shaderOf.size(), 10u);
    // The ones drawn flat keep their shading.
    EXPECT_EQ(shaderOf["Mat_Background"], "Companion/Unlit");
    EXPECT_EQ(shaderOf["Mat_FittingRoomGradient"], "Companion/Gradient");
    EXPECT_EQ(shaderOf["Mat_Ground"], "Companion/Lit");
}
