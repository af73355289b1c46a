#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/data/Record.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

using Variables = std::map<std::string, std::string>;

Settings::Environment FakeEnvironment(Variables variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        if (const auto it = variables.find(name); it != variables.end()) return it->second;
        return std::nullopt;
    };
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("companion-settings-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path Write(const std::string& text) {
        const auto path = folder_ / "settings.json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder_;
};

TEST(Settings, DefaultsPointAtLoopbackAndTheEmbeddedContent) {
    const Settings settings = Settings::Load(std::nullopt, FakeEnvironment({{"HOME", "/home/u"}}));
    EXPECT_EQ(settings.costumeServiceBaseUrl, "http://127.0.0.1:8787");
    EXPECT_EQ(settings.feedbackBaseUrl, "http://127.0.0.1:8787");
    EXPECT_TRUE(settings.voiceApiKey.Empty());
    const std::filesystem::path embedded = settings.EmbeddedContentFolder();
    EXPECT_TRUE(embedded.is_absolute());
    EXPECT_EQ(settings.ContentStorageBase(), "file://" + (embedded / "storage").generic_string());
    EXPECT_EQ(settings.EnvFilePath(), embedded / "app" / ".env");
    EXPECT_EQ(settings.dataFolder, "/home/u/.local/share/companion");
    EXPECT_EQ(settings.cacheFolder, "/home/u/.cache/companion");
}

TEST(Settings, FoldersFollowTheXdgVariables) {
    struct Case {
        Variables variables;
        const char* data;
        const char* cache;
    };
    const Case cases[] = {
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CACHE_HOME", "/x/cache"}},
         "/x/data/companion",
         "/x/cache/companion"},
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", "relative/data"}, {"XDG_CACHE_HOME", ""}},
         "/h/.local/share/companion",
         "/h/.cache/companion"},
    };
    for (const Case& c : cases) {
        const Settings settings = Settings::Load(std::nullopt, FakeEnvironment(c.variables));
        EXPECT_EQ(settings.dataFolder, c.data);
        EXPECT_EQ(settings.cacheFolder, c.cache);
    }
    // Without HOME the folders still exist somewhere writable, and data and cache stay apart.
    const Settings homeless = Settings::Load(std::nullopt, FakeEnvironment({}));
    EXPECT_TRUE(homeless.dataFolder.is_absolute());
    EXPECT_NE(homeless.dataFolder, homeless.cacheFolder);
}

TEST(Settings, EnvironmentNamesAreUpperSnakeCaseWithAPrefix) {
    EXPECT_EQ(Settings::EnvironmentName("costumeServiceBaseUrl"), "COMPANION_COSTUME_SERVICE_BASE_URL");
    EXPECT_EQ(Settings::EnvironmentName("voiceApiKey"), "COMPANION_VOICE_API_KEY");
    EXPECT_EQ(Settings::EnvironmentName("dataFolder"), "COMPANION_DATA_FOLDER");
}

TEST_F(SettingsFile, EnvironmentOverridesTheFileWhichOverridesTheDefaults) {
    const auto path = Write(R"({"costumeServiceBaseUrl":"http://file:1","voiceServiceHost":"voice.file",
                                "voiceConfigId":"cfg-file","unknown":1})");
    const Settings settings =
        Settings::Load(path, FakeEnvironment({{"COMPANION_COSTUME_SERVICE_BASE_URL", "http://env:2/"},
                                              {"COMPANION_VOICE_CONFIG_ID", ""},  // empty: ignored
                                              {"COMPANION_VOICE_API_KEY", "env-key"},
                                              {"COMPANION_DATA_FOLDER", "/env/data"}}));
    EXPECT_EQ(settings.costumeServiceBaseUrl, "http://env:2");  // trailing slash dropped
    EXPECT_EQ(settings.voiceServiceHost, "voice.file");
    EXPECT_EQ(settings.voiceConfigId, "cfg-file");
    EXPECT_EQ(settings.voiceApiKey.Reveal(), "env-key");
    EXPECT_EQ(settings.dataFolder, "/env/data");
    EXPECT_EQ(settings.feedbackBaseUrl, "http://127.0.0.1:8787");
}

TEST_F(SettingsFile, BadFilesAreLoggedByPathWithoutValuesAndKeepTheDefaults) {
    struct Case {
        const char* text;
        LogLevel level;
    };
    const Case cases[] = {
        {R"({"voiceApiKey":"key-0123456789","costumeServiceBaseUrl":"http://x" )", LogLevel::Error},
        {R"({"voiceApiKey":"key-0123456789)", LogLevel::Error},
        {R"(["key-0123456789"])", LogLevel::Error},
    };
    for (const Case& c : cases) {
        const auto path = Write(c.text);
        ScopedLogCapture capture;
        const Settings settings = Settings::Load(path, FakeEnvironment({}));
        EXPECT_EQ(settings.costumeServiceBaseUrl, "http://127.0.0.1:8787") << c.text;
        EXPECT_TRUE(settings.voiceApiKey.Empty()) << c.text;
        ASSERT_EQ(capture->CountLevel(c.level), 1u) << c.text;
        EXPECT_TRUE(capture->ContainsSubstring(path.string())) << c.text;
        EXPECT_FALSE(capture->ContainsSubstring("key-0123456789")) << c.text;
    }
}

TEST_F(SettingsFile, MissingFileIsAWarningAndTheEnvironmentStillApplies) {
    const auto path = folder_ / "absent.json";
    ScopedLogCapture capture;
    const Settings settings =
        Settings::Load(path, FakeEnvironment({{"COMPANION_SUPPORT_EMAIL", "help@example.org"}}));
    EXPECT_EQ(capture->CountLevel(LogLevel::Warning), 1u);
    EXPECT_TRUE(capture->ContainsSubstring(path.string()));
    EXPECT_EQ(settings.supportEmail, "help@example.org");
}

TEST_F(SettingsFile, MembersOfTheWrongTypeKeepTheirDefaults) {
    const auto path =
        Write(R"({"costumeServiceBaseUrl":8787,"webMailPage":null,"hostBridgeClass":"com.x.Y"})");
    const Settings settings = Settings::Load(path, FakeEnvironment({}));
    EXPECT_EQ(settings.costumeServiceBaseUrl, "http://127.0.0.1:8787");
    EXPECT_EQ(settings.webMailPage, Settings{}.webMailPage);
    EXPECT_EQ(settings.hostBridgeClass, "com.x.Y");
}

TEST_F(SettingsFile, SecretsAreNeverLoggedNorWrittenBackOut) {
    const auto path = Write(R"({"voiceApiKey":"file-secret-1","uploadApiKey":"file-secret-2"})");
    ScopedLogCapture capture;
    const Settings settings =
        Settings::Load(path, FakeEnvironment({{"COMPANION_UPLOAD_API_KEY", "env-secret-3"}}));
    EXPECT_EQ(settings.voiceApiKey.Reveal(), "file-secret-1");
    EXPECT_EQ(settings.uploadApiKey.Reveal(), "env-secret-3");
    const std::string written = data::WriteJson(settings, data::JsonStyle::Indented);
    for (const char* secret : {"secret", "voiceApiKey", "uploadApiKey"}) {
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
        EXPECT_FALSE(capture->ContainsSubstring(secret)) << secret;
    }
    EXPECT_NE(written.find("\"costumeServiceBaseUrl\": \"http://127.0.0.1:8787\""), std::string::npos);
}

TEST(Settings, ContentStorageBaseIsTheSettingOrAFileUrlOfTheEmbeddedFolder) {
    Settings settings;
    settings.embeddedContentFolder = "/opt/companion/content";
    EXPECT_EQ(settings.ContentStorageBase(), "file:///opt/companion/content/storage");
    EXPECT_EQ(settings.ReadOnlyAssetFolder(), "/opt/companion/content/app");
    settings.readOnlyAssetFolder = "/opt/assets";
    EXPECT_EQ(settings.EnvFilePath(), "/opt/assets/.env");
    settings.contentStorageBase = "https://storage.example.com/";
    EXPECT_EQ(settings.ContentStorageBase(), "https://storage.example.com");
}

TEST(Settings, CurrentIsWhatWasLastSet) {
    const Settings before = Settings::Current();
    Settings changed = before;
    changed.costumeServiceBaseUrl = "http://127.0.0.1:9999";
    Settings::SetCurrent(changed);
    EXPECT_EQ(Settings::Current().costumeServiceBaseUrl, "http://127.0.0.1:9999");
    Settings::SetCurrent(before);
    EXPECT_EQ(Settings::Current().costumeServiceBaseUrl, before.costumeServiceBaseUrl);
}

TEST_F(SettingsFile, EnsureFoldersCreatesTheDataAndCacheFolders) {
    Settings settings;
    settings.dataFolder = folder_ / "data" / "companion";
    settings.cacheFolder = folder_ / "cache" / "companion";
    EXPECT_TRUE(settings.EnsureFolders());
    EXPECT_TRUE(std::filesystem::is_directory(settings.dataFolder));
    EXPECT_TRUE(std::filesystem::is_directory(settings.cacheFolder));

    const auto blocker = Write("{}");  // a file where a folder should go
    settings.dataFolder = blocker / "data";
    ScopedLogCapture capture;
    EXPECT_FALSE(settings.EnsureFolders());
    EXPECT_EQ(capture->CountLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine
