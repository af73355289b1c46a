#pragma once
// Three-level log with pluggable sinks. Thread-safe: any thread may write; sinks are called under one lock,
// in the order lines were written. Secrets never belong in a line: mask them with MaskSecrets first.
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

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Sinks are shared so a test can keep its capture sink alive and inspect it after removal.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
    // When no sink is installed, lines go to standard error (so nothing is lost before set-up).
    static size_t SinkCount();
};

// Installs a capture sink for the lifetime of the object (tests).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CaptureLogSink& sink() { return *sink_; }
    CaptureLogSink* operator->() { return sink_.get(); }

private:
    std::shared_ptr<CaptureLogSink> sink_;
};

// Replaces every occurrence of each secret in text by "***", and masks the values of query parameters
// whose names look secret ("key", "token", "secret", "password", "api_key", ...) in URLs.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets = {});

}  // namespace engine
