/*
 * Exercises the application state that a World carries (platform, target frame rate, opened URLs)
 * and then the way a URL is handed to an external opener program. The tests go through static
 * Application calls, so they rely on the fixture's world being alive, and what one test sets is
 * gone in the next. The last test goes further than reading state back: it starts a real script as
 * the opener and waits for the file that script writes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/World.h"
#include "engine/platform/Application.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each test's own world holds the application state, fresh from the defaults.
class ApplicationTest : public ::testing::Test {
protected:
    World world;
};

TEST_F(ApplicationTest, PlatformKindDecidesTheMobileAndEditorFlags) {
    struct Case {
        RuntimePlatform platform;
        bool mobile, editor;
    };
    const Case cases[] = {
        {RuntimePlatform::Android, true, false},       {RuntimePlatform::IPhonePlayer, true, false},
        {RuntimePlatform::LinuxPlayer, false, false},  {RuntimePlatform::LinuxEditor, false, true},
        {RuntimePlatform::WindowsEditor, false, true},
    };
    // Read before the loop, because each round of the loop overwrites the platform.
    EXPECT_EQ(Application::Platform(), RuntimePlatform::Android);
    for (const auto& c : cases) {
        const auto name = RuntimePlatformName(c.platform);
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(RuntimePlatformFromName(name), c.platform);
        Application::SetPlatform(c.platform);
        EXPECT_EQ(Application::IsMobilePlatform(), c.mobile);
        EXPECT_EQ(Application::IsEditor(), c.editor);
    }
    // An unknown name gives an empty optional, not some default platform.
    EXPECT_EQ(RuntimePlatformFromName("Amiga"), std::nullopt);
}

TEST_F(ApplicationTest, TargetFrameRateDefaultsToThePlatformPace) {
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    Application::SetTargetFrameRate(60);
    EXPECT_EQ(Application::TargetFrameRate(), 60);
    // Zero is not kept as a rate: after 60, setting 0 reads back as -1, the same value a fresh
    // world has.
    Application::SetTargetFrameRate(0);
    EXPECT_EQ(Application::TargetFrameRate(), -1);
}

TEST_F(ApplicationTest, OpenUrlRecordsEveryUrlInOrder) {
    Application::OpenURL("mailto:help@example.com");
    // Recording does not depend on the text being a well-formed URL; this one is listed too.
    Application::OpenURL("not a url");
    EXPECT_EQ(Application::OpenedUrls(), (std::vector<std::string>{"mailto:help@example.com", "not a url"}));
}

TEST_F(ApplicationTest, OpenerGetsTheUrlAsOneArgumentOrNotAtAll) {
    // A shell would split this at ";" and "&" and run the parts in "$(...)" and backticks.
    // Expecting it back as a single unchanged element shows that nothing splits or escapes it.
    const std::string tricky = "https://mail.example.com/?to=a@b.c&su=x;rm -rf ~&body=$(id)`id`|cat";
    // The scheme decides, whatever its case: http, https and mailto pass, file and javascript do
    // not. A leading dash could be taken for an option, and a line break rules out even an https
    // URL.
    const std::pair<std::string, bool> cases[] = {
        {"https://example.com/page", true},
        {"HTTP://example.com", true},
        {"mailto:help@example.com?subject=Hi%20there", true},
        {tricky, true},
        {"-version", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.com/\nrm -rf ~", false},
        {"", false},
    };
    for (const auto& [url, launchable] : cases) {
        SCOPED_TRACE(url);
        const auto arguments = Application::OpenerArguments(url);
        // ASSERT rather than EXPECT, so that an empty optional is not dereferenced below.
        ASSERT_EQ(arguments.has_value(), launchable);
        if (launchable) {
            EXPECT_EQ(*arguments, (std::vector<std::string>{"xdg-open", url}));
        }
    }
}

// The opener is a script that writes its arguments and where its standard input and output lead.
TEST_F(ApplicationTest, LaunchedOpenerSeesTheUrlVerbatimAndNoneOfTheStandardStreams) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("opener-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt";
    const fs::path pwned = dir / "pwned";
    const fs::path opener = dir / "opener.sh";
    {
        // The block closes the stream, so the script is fully written and no longer open for
        // writing when it is started.
        std::ofstream script(opener);
        // The stream targets are read before the braces redirect output into the temporary file.
        // The result is then renamed into place, so args.txt appears only once it is complete and
        // the polling loop below can read it at once.
        script << "#!/bin/sh\n"
               << "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
               << "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf '%s\\n%s\\n' \"$in\" \"$out\"; "
                  "} > '"
               << out.string() << ".tmp'\n"
               << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    // Three ways for a shell to create the marker file: "$(...)", backticks and ";". If any of
    // them were interpreted, the file would exist at the end.
    const std::string url = "https://example.com/?q=$(touch " + pwned.string() + ")&r=`touch " +
                            pwned.string() + "`;touch " + pwned.string();

    Application::SetUrlOpener(opener.string());
    Application::SetUrlLaunching(true);
    Application::OpenURL(url);

    // The test polls for the result of the opener: up to 100 rounds of 50 ms, about 5 seconds,
    // before it gives up.
    for (int i = 0; i < 100 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(out)) << "the opener did not run";
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    // One line per argument, so a single URL line means a single argument; the two lines after it
    // are standard input and output.
    EXPECT_EQ(text.str(), url + "\n/dev/null\n/dev/null\n");
    EXPECT_FALSE(fs::exists(pwned));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine
