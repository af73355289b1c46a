/*
 * Runs texture downloads against a loopback HTTP server and checks which bodies become a texture,
 * what error each refused one reports, and how a coroutine waits for the result. The good and bad
 * bodies are built in memory, so no image files are needed. The table test drives the fixture's
 * client through PollUntil, while the coroutine test uses the client of a World and moves it on
 * only by stepping that world.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "engine/net/TextureDownload.h"
#include "support/LoopbackHttpServer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing_support::LoopbackHttpServer;

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string Png(int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4), 200);
    std::string out;
    stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// Yields 33 bytes: the signature, a chunk length, IHDR with its 13 data bytes (4 + 4 + 5), and
// zero in place of the CRC. No pixel data follows, so the claimed size can be read but no picture
// decoded.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    // PNG integers are big-endian, so the high byte goes first: 5000 is 0x1388 and becomes 00 00
    // 13 88.
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be32(13);
    out += "IHDR";
    be32(width);
    be32(height);
    // The explicit length keeps the three zero bytes, which would otherwise end the string after
    // two characters.
    out += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    return out;
}

// The condition is tested before the clock, so one that already holds returns without a Poll and
// one met in the last round still counts. After 10 seconds the result is false, which fails a
// stuck test instead of hanging it.
bool PollUntil(HttpClient& client, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.Poll();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class TextureDownloadTest : public ::testing::Test {
protected:
    TextureDownloadTest()
        : server([](httplib::Server& s) {
              s.Get("/background1.png", [](const httplib::Request&, httplib::Response& r) {
                  r.set_content(Png(4, 3), "image/png");
              });
              s.Get("/huge.png", [](const httplib::Request&, httplib::Response& r) {
                  r.set_content(PngHeader(5000, 5000), "image/png");
              });
              s.Get("/heavy.png", [](const httplib::Request&, httplib::Response& r) {
                  // A valid start, then more than the cap allows.
                  std::string body = Png(4, 3);
                  // One byte over the cap, 10485761 in all, with a valid picture in front, so size
                  // is the only ground for refusal.
                  body.resize(TextureDownload::kMaxBytes + 1, '\0');
                  r.set_content(body, "image/png");
              });
              // The content type claims PNG while the body is HTML, so the case passes only if the
              // bytes themselves are examined.
              s.Get("/page.png", [](const httplib::Request&, httplib::Response& r) {
                  r.set_content("<html>not a picture</html>", "image/png");
              });
          }) {}

    // Declared before the client, so it is destroyed after it and still runs while the client
    // shuts down.
    LoopbackHttpServer server;
    HttpClient http;
};

TEST_F(TextureDownloadTest, AcceptsOnlySmallEnoughPngOrJpegPictures) {
    struct Case {
        const char* path;
        const char* errorFragment;  // null: succeeds
        ErrorKind kind;
    };
    const Case cases[] = {
        {"/background1.png", nullptr, ErrorKind::None},
        {"/huge.png", "5000x5000 exceeds the limit of 4096x4096", ErrorKind::InvalidData},
        {"/heavy.png", "exceeds the limit of 10485760", ErrorKind::TooLarge},
        {"/page.png", "Not a PNG or JPEG image", ErrorKind::InvalidData},
        {"/missing.png", "404", ErrorKind::Protocol},
    };
    for (const Case& c : cases) {
        TextureDownload download(http, server.Url(c.path), {"http"});
        ASSERT_TRUE(PollUntil(http, [&] { return download.IsDone(); })) << c.path;
        const OperationResult outcome = download.Outcome();
        EXPECT_TRUE(outcome.done) << c.path;
        EXPECT_EQ(outcome.errorKind, c.kind) << c.path;
        EXPECT_EQ(outcome.succeeded(), c.errorFragment == nullptr) << c.path;
        if (!c.errorFragment) {
            EXPECT_TRUE(download.succeeded()) << download.error();
            ASSERT_NE(download.texture(), nullptr);
            EXPECT_EQ(download.texture()->width(), 4);
            EXPECT_EQ(download.texture()->height(), 3);
            EXPECT_EQ(download.responseCode(), 200);
            // Taking the texture moves ownership to the caller, which is why texture() is null
            // afterwards.
            auto taken = download.TakeTexture();
            EXPECT_NE(taken, nullptr);
            EXPECT_EQ(download.texture(), nullptr);
        } else {
            EXPECT_FALSE(download.succeeded()) << c.path;
            EXPECT_EQ(download.texture(), nullptr) << c.path;
            EXPECT_NE(download.error().find(c.errorFragment), std::string::npos)
                << c.path << ": " << download.error();
        }
    }
}

TEST_F(TextureDownloadTest, SchemeOutsideTheAllowedOnesFailsWithoutARequest) {
    // Only https is allowed here, so the download is already done and failed after construction,
    // with no Poll; response code 0 shows that no answer was received.
    TextureDownload download(http, server.Url("/background1.png"), {"https"});
    EXPECT_TRUE(download.IsDone());
    EXPECT_FALSE(download.succeeded());
    EXPECT_FALSE(download.error().empty());
    EXPECT_EQ(download.responseCode(), 0);

    // A default-constructed download also counts as done and failed, with an error text, so code
    // waiting on it does not hang.
    TextureDownload none;
    EXPECT_TRUE(none.IsDone());
    EXPECT_FALSE(none.succeeded());
    EXPECT_FALSE(none.error().empty());
}

class Fetcher : public Component {
public:
    std::string error;
    std::unique_ptr<Texture2D> picture;
    bool done = false;

    // The URL is taken by value because the coroutine can outlive the caller's temporary string;
    // the download is a local for the same reason, living in the coroutine frame across the
    // suspension.
    Task Fetch(std::string url) {
        TextureDownload download(world().Service<engine::HttpClient>(), std::move(url), {"http", "https"});
        co_await download;
        if (download.succeeded()) {
            picture = download.TakeTexture();
        } else {
            error = download.error();
        }
        // Set last and on both paths, so whoever sees it true can read the picture or the error.
        done = true;
    }
};

TEST_F(TextureDownloadTest, FrameTaskWaitsForTheDownloadOverTheWorldsClient) {
    World world;
    auto* fetcher = world.CreateGameObject("Background")->AddComponent<Fetcher>();
    fetcher->StartCoroutine(fetcher->Fetch(server.Url("/background1.png")));
    EXPECT_FALSE(fetcher->done);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fetcher->done && std::chrono::steady_clock::now() < deadline) {
        // Nothing here polls a client directly: stepping the world must both advance the request
        // and resume the coroutine.
        world.Step(0.016);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(fetcher->done);
    ASSERT_NE(fetcher->picture, nullptr) << fetcher->error;
    EXPECT_EQ(fetcher->picture->width(), 4);
}

}  // namespace
}  // namespace engine
