#pragma once
// Three-level log with pluggable sinks. Thread-safe: any thread may write; each router calls its sinks
// under its lock, in the order lines were written. A line goes to the process-wide sinks and to the
// router of the writing thread (the ticking world's, set by the world), so two worlds' lines stay apart.
// Secrets never belong in a line: mask them with MaskSecrets first.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogLine& line) = 0;
};

// Writes "[info] text" lines to standard error.
class StderrLogSink final : public LogSink {
public:
    void Write(const LogLine& line) override;
};

// Keeps every line for tests to inspect.
class CaptureLogSink final : public LogSink {
public:
    void Write(const LogLine& line) override;
    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view text) const;               // some line equals text exactly
    bool ContainsSubstring(std::string_view fragment) const;  // some line contains fragment
    size_t Count(std::string_view text) const;                // lines equal to text
    size_t CountLevel(LogLevel level) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// Forwards each line to a function (the C API's host log callback uses it).
class CallbackLogSink final : public LogSink {
public:
    explicit CallbackLogSink(std::function<void(const LogLine&)> fn) : fn_(std::move(fn)) {}
    void Write(const LogLine& line) override { fn_(line); }

private:
    std::function<void(const LogLine&)> fn_;
};

// A set of sinks. Every world routes its lines through one; Log owns the process-wide one.
class LogRouter {
public:
    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);
    void ClearSinks();
    size_t SinkCount() const;
    // False when there is no sink.
    bool Write(const LogLine& line);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Process-wide sinks. Sinks are shared so a test can keep its capture sink alive after removal.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
    // When neither the process nor the thread's router has a sink, lines go to standard error (so nothing
    // is lost before set-up).
    static size_t SinkCount();

    // The router this thread's lines go to besides the process-wide sinks; null for none.
    static LogRouter* ThreadRouter();
    static void SetThreadRouter(LogRouter* router);
};

// Installs a capture sink for the lifetime of the object (tests): process-wide, or on one router
// (a world's: `ScopedLogCapture capture(world.log())`).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    explicit ScopedLogCapture(LogRouter& router);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CaptureLogSink& sink() { return *sink_; }
    CaptureLogSink* operator->() { return sink_.get(); }

private:
    LogRouter* router_;
    std::shared_ptr<CaptureLogSink> sink_;
};

// Replaces every occurrence of each secret in text by "***", and masks the values of query parameters
// whose names look secret ("key", "token", "secret", "password", "api_key", ...) in URLs.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets = {});

}  // namespace engine
