#include "engine/content/BackgroundDigest.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/content/Sha256.h"

namespace engine {

namespace {
// The thread is woken for this much at a time, and checks for a stop between slices.
constexpr std::size_t kSliceBytes = 256 * 1024;
}  // namespace

struct BackgroundDigest::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;  // given, not yet taken by the thread
    bool finishing = false;
    bool stopping = false;
    std::atomic<bool> ready{false};
    std::optional<std::string> result;  // written before `ready` is set, read after

    void Run() {
        Sha256 digest;
        std::string taken;
        for (;;) {
            bool last = false;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || finishing || pending.size() >= kSliceBytes; });
                if (stopping) return;
                taken.swap(pending);
                pending.clear();
                last = finishing;
            }
            for (std::size_t at = 0; at < taken.size(); at += kSliceBytes) {
                if (at > 0) {
                    std::lock_guard lock(mutex);
                    if (stopping) return;
                }
                digest.Update(std::string_view(taken).substr(at, kSliceBytes));
            }
            taken.clear();
            if (last) {
                // Finish came after every Update (same caller), and `last` was read with the pieces
                // taken under one lock: nothing is left.
                result = digest.FinalHex();
                ready.store(true, std::memory_order_release);
                return;
            }
        }
    }
};

BackgroundDigest::BackgroundDigest()
    : shared_(std::make_unique<Shared>()), thread_([shared = shared_.get()] { shared->Run(); }) {}

BackgroundDigest::~BackgroundDigest() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_one();
    thread_.join();
}

void BackgroundDigest::Update(std::string_view piece) {
    if (piece.empty()) return;
    bool wake = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending.append(piece);
        // Pieces are often a few kilobytes (what the socket held in one frame): wake the thread for a
        // slice's worth, not for each.
        wake = shared_->pending.size() >= kSliceBytes;
    }
    if (wake) shared_->wake.notify_one();
}

void BackgroundDigest::Finish() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->finishing = true;
    }
    shared_->wake.notify_one();
}

bool BackgroundDigest::Ready() const {
    return shared_->ready.load(std::memory_order_acquire);
}

std::optional<std::string> BackgroundDigest::Result() const {
    if (!Ready()) return std::nullopt;
    return shared_->result;
}

}  // namespace engine
