/*
 * Checks the links OpenSupportMail opens and how it escapes text for them. The fixture puts its
 * own support address and web mail page into the process-wide settings and restores the earlier
 * ones afterwards. The opened links are read back from Application::OpenedUrls and compared as
 * whole text, which also fixes the order of their parts.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "module/ui/OpenSupportMail.h"

namespace {

class OpenSupportMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = engine::Settings::Current();
        engine::Settings settings = saved;
        settings.supportEmail = "help@example.com";
        settings.webMailPage = "https://mail.example.com/mail/";
        engine::Settings::SetCurrent(settings);
        // Created after the settings are in place, so the component finds the test addresses
        // whenever it reads them.
        mail = world.CreateGameObject("SupportButton")->AddComponent<OpenSupportMail>();
    }
    void TearDown() override { engine::Settings::SetCurrent(saved); }

    engine::ScopedLogCapture log;
    engine::Settings saved;
    engine::World world;
    OpenSupportMail* mail = nullptr;
};

TEST_F(OpenSupportMailTest, EscapingWritesSpacesAsPercentTwentyAndEncodesUtf8) {
    EXPECT_EQ(OpenSupportMail::EscapeURL("Report errors/bugs from application."),
              "Report%20errors%2Fbugs%20from%20application.");
    // The last letter takes two bytes in UTF-8, C3 and A9, and each is escaped by itself.
    EXPECT_EQ(OpenSupportMail::EscapeURL("a+b&c=d?é"), "a%2Bb%26c%3Dd%3F%C3%A9");
    EXPECT_EQ(OpenSupportMail::EscapeURL("line\nbreak"), "line%0Abreak");
}

TEST_F(OpenSupportMailTest, TheMailLinkCarriesTheEscapedSubjectAndBody) {
    mail->OpenMailOnIOS();
    const std::string expected =
        "mailto:help@example.com?subject=Report%20errors%2Fbugs%20from%20application."
        "&body=This%20is%20a%20email%20to%20report%20about%20bugs%20and%20errors%20found%20in%20the%20app.";
    EXPECT_EQ(engine::Application::OpenedUrls(), std::vector<std::string>{expected});
    // A plus sign for a space belongs to form encoding; in a mailto link it would be shown as a
    // plus.
    EXPECT_EQ(expected.find('+'), std::string::npos);
}

TEST_F(OpenSupportMailTest, TheWebComposePageGetsItsKeysInOrder) {
    mail->OpenWebEmail();
    ASSERT_EQ(engine::Application::OpenedUrls().size(), 1u);
    EXPECT_EQ(
        engine::Application::OpenedUrls()[0],
        "https://mail.example.com/mail/?view=cm&fs=1&to=help@example.com"
        "&su=Report%20errors%2Fbugs%20from%20application."
        "&body=This%20is%20a%20email%20to%20report%20about%20bugs%20and%20errors%20found%20in%20the%20app.");
}

// No Java VM answers here: the composer path fails into its own error line and tries nothing else.
TEST_F(OpenSupportMailTest, TheComposerPathFailsIntoItsErrorLineWithoutAnAndroidRuntime) {
    mail->OpenEmail();
    const auto lines = log->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(lines[0].text.rfind("Failed to open Gmail: ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("android.content.Intent"), std::string::npos) << lines[0].text;
    EXPECT_TRUE(engine::Application::OpenedUrls().empty());
}

}  // namespace
