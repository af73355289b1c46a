/*
 * Splits a descriptor's input into lines on its own thread, which starts in the constructor and
 * calls the callbacks. Run alternates between polling and reading, and records when nothing is
 * left to read so that WaitUntilDrained can wake. Stop sets a flag and joins the thread, so it
 * must not be called from a callback.
 */
#include "app/player/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace companion {

LineReader::LineReader(int fd, std::size_t maxLineBytes, LineCallback onLine, EndCallback onEnd)
    : fd_(fd), maxLineBytes_(maxLineBytes), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {
    thread_ = std::thread([this] { Run(); });
}

LineReader::~LineReader() {
    Stop();
}

void LineReader::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool LineReader::WaitUntilDrained(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return drained_; });
}

void LineReader::SetDrained(bool drained) {
    {
        std::lock_guard lock(mutex_);
        drained_ = drained;
    }
    if (drained) changed_.notify_all();
}

void LineReader::Run() {
    std::string line;
    bool skipping = false;  // inside a line that is already too long
    char buffer[64 * 1024];
    const auto deliver = [&] {
        if (skipping) {
            onLine_(std::string(), true);
        } else {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            onLine_(std::move(line), false);
        }
        // A moved-from string has unspecified content, so it is cleared before reuse.
        line.clear();
        skipping = false;
    };
    while (!stop_) {
        pollfd watch{fd_, POLLIN, 0};
        int ready = ::poll(&watch, 1, 0);
        if (ready == 0) {
            SetDrained(true);
            // The second poll sleeps at most 100 ms, which bounds how long Stop waits for the flag
            // to be seen.
            ready = ::poll(&watch, 1, 100);
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        SetDrained(false);
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (count == 0) {
            if (!line.empty() || skipping) deliver();
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                deliver();
            } else if (!skipping) {
                // With a limit of 4, "abcd" is delivered whole, while the "e" of "abcde" discards
                // the line and skips to its line break.
                if (line.size() >= maxLineBytes_) {
                    skipping = true;
                    line.clear();
                } else {
                    line.push_back(c);
                }
            }
        }
    }
    if (!stop_ && onEnd_) onEnd_();
    SetDrained(true);  // nothing more will come
}

}  // namespace companion
