/*
 * Feeds byte streams to a digest that works on its own thread and compares the outcome with
 * hashing the same bytes in one go. The order of calls is Update as often as needed, then Finish,
 * then waiting for Ready before Result is read. The second test leaves that order early and
 * destroys digests that were never finished.
 */
#include "engine/content/BackgroundDigest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/content/Sha256.h"

namespace engine {
namespace {

// Polls with a deadline, so a stuck thread fails the test instead of hanging it.
bool WaitReady(const BackgroundDigest& digest) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!digest.Ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return digest.Ready();
}

TEST(BackgroundDigest, PiecesOfAnySizeHashAsTheWholeStream) {
    std::string stream;
    // The extra 17 bytes leave a short last piece for the larger piece sizes below.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) stream.push_back(static_cast<char>((i * 131) >> 3));
    struct Case {
        const char* name;
        std::size_t piece;
        std::size_t bytes;
    };
    for (const Case& c : {Case{"empty stream", 1, 0}, Case{"one small piece", 4096, 5},
                          Case{"socket-sized pieces", 2311, stream.size()},
                          Case{"pieces larger than a slice", 700 * 1024, stream.size()}}) {
        SCOPED_TRACE(c.name);
        const std::string_view bytes = std::string_view(stream).substr(0, c.bytes);
        BackgroundDigest digest;
        // With the empty stream this loop does not run, and Finish alone must give the hash of no
        // bytes.
        for (std::size_t at = 0; at < bytes.size(); at += c.piece) digest.Update(bytes.substr(at, c.piece));
        EXPECT_FALSE(digest.Result()) << "nothing before Finish";
        digest.Finish();
        ASSERT_TRUE(WaitReady(digest));
        EXPECT_EQ(digest.Result(), Sha256Hex(bytes));
    }
}

TEST(BackgroundDigest, AnUnfinishedDigestCanBeDroppedAtAnyTime) {
    const std::string megabyte(1024 * 1024, 'x');
    for (int pieces : {0, 1, 8}) {
        BackgroundDigest digest;
        for (int i = 0; i < pieces; ++i) digest.Update(megabyte);
        EXPECT_FALSE(digest.Ready());
    }  // each destructor returns: the thread stops at its next slice
}

}  // namespace
}  // namespace engine
