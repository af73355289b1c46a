#pragma once
// Reads text lines from a file descriptor (the player's standard input) on a thread of its own, so that a
// frame never waits for input. Each complete line goes to `onLine` (without its line break; a final line
// without one is delivered at the end too); a line longer than the limit is delivered empty with
// `tooLong` set and the rest of it skipped. `onEnd` runs once when the input ends or fails (not on Stop).
// Both run on the reader thread. Stop (or destruction) ends the thread within about a tenth of a second.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace companion {

class LineReader {
public:
    using LineCallback = std::function<void(std::string line, bool tooLong)>;
    using EndCallback = std::function<void()>;

    LineReader(int fd, std::size_t maxLineBytes, LineCallback onLine, EndCallback onEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    void Stop();

    // Waits until everything readable so far has been handed on (nothing more is readable right now, or
    // the input ended); false when the timeout passed first. Lets a host that runs frames as fast as
    // possible apply input that was written before a frame in that frame.
    bool WaitUntilDrained(std::chrono::milliseconds timeout);

private:
    void Run();
    void SetDrained(bool drained);

    int fd_;
    std::size_t maxLineBytes_;
    LineCallback onLine_;
    EndCallback onEnd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool drained_ = false;  // or ended
    std::thread thread_;
};

}  // namespace companion
