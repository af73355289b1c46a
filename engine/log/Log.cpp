#include "engine/log/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
};

LogState& State() {
    static LogState state;
    return state;
}

bool LooksSecretName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kWords[] = {"key", "token", "secret", "password", "passwd", "auth", "signature"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void StderrLogSink::Write(const LogLine& line) {
    std::fprintf(stderr, "[%s] %s\n", ToString(line.level).data(), line.text.c_str());
}

void CaptureLogSink::Write(const LogLine& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<LogLine> CaptureLogSink::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> CaptureLogSink::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& l : lines_) out.push_back(l.text);
    return out;
}

bool CaptureLogSink::Contains(std::string_view text) const { return Count(text) > 0; }

bool CaptureLogSink::ContainsSubstring(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

size_t CaptureLogSink::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

size_t CaptureLogSink::CountLevel(LogLevel level) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.sinks.empty()) {
        StderrLogSink().Write(line);
        return;
    }
    for (auto& sink : state.sinks) sink->Write(line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase(state.sinks, sink);
}

void Log::ClearSinks() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.clear();
}

size_t Log::SinkCount() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.sinks.size();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureLogSink>()) { Log::AddSink(sink_); }
ScopedLogCapture::~ScopedLogCapture() { Log::RemoveSink(sink_); }

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + 3)) {
            out.replace(pos, secret.size(), "***");
        }
    }
    // Query parameters: name=value pairs after '?' or '&'.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '?' && out[i] != '&') continue;
        size_t nameStart = i + 1;
        size_t eq = out.find('=', nameStart);
        if (eq == std::string::npos) break;
        std::string_view name(out.data() + nameStart, eq - nameStart);
        if (name.find_first_of("?& \t\r\n") != std::string_view::npos) continue;
        size_t valueEnd = out.find_first_of("&# \t\r\n\"'", eq + 1);
        if (valueEnd == std::string::npos) valueEnd = out.size();
        if (LooksSecretName(name) && valueEnd > eq + 1) {
            out.replace(eq + 1, valueEnd - eq - 1, "***");
        }
    }
    return out;
}

}  // namespace engine
