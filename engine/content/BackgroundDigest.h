#pragma once
// The SHA-256 of a byte stream, computed on a thread of its own while the stream is still arriving: a
// large download is hashed in parallel with its transfer and its writes, instead of in the frame that
// received the bytes. Feed pieces with Update (the bytes are copied), call Finish once, then poll Ready:
// the caller never waits for the hashing, except that dropping an unfinished digest waits for the slice
// in hand (a fraction of a millisecond). One caller thread (the main thread) updates and polls.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace engine {

class BackgroundDigest {
public:
    BackgroundDigest();
    ~BackgroundDigest();
    BackgroundDigest(const BackgroundDigest&) = delete;
    BackgroundDigest& operator=(const BackgroundDigest&) = delete;

    void Update(std::string_view piece);
    // No more pieces: the digest completes once the thread has hashed what it was given.
    void Finish();
    bool Ready() const;
    // Lower-case hexadecimal once Ready; nothing before, or when the digest could not be computed.
    std::optional<std::string> Result() const;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace engine
