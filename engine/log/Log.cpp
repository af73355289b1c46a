/*
 * Routes log lines to sinks and masks secrets in text. Log's static calls build one LogLine and
 * offer it first to the router set for the calling thread, then to the process-wide router;
 * standard error gets it only if neither had a sink. A router holds its mutex while it calls its
 * sinks, so a sink must not write to, or change, the router that is calling it. MaskSecrets stands
 * apart: no write path here calls it, so callers mask text before they log it.
 */
#include "engine/log/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace engine {

namespace {

// Built on first use, so a static initialiser in another source file can log or add a sink before
// main runs.
LogRouter& ProcessRouter() {
    static LogRouter router;
    return router;
}

// Not owned: whoever sets a router must set another or null before that router dies, or this
// thread's next line goes through a dangling pointer.
thread_local LogRouter* t_router = nullptr;

// A substring match on the lower-cased name, so "API_Key" and "access_token" match, and so does
// "monkey", which contains "key".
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
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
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

bool CaptureLogSink::Contains(std::string_view text) const {
    // No lock here: Count takes mutex_, which one thread must not lock twice.
    return Count(text) > 0;
}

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

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

void LogRouter::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void LogRouter::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(mutex_);
    std::erase(sinks_, sink);
}

void LogRouter::ClearSinks() {
    std::lock_guard lock(mutex_);
    sinks_.clear();
}

size_t LogRouter::SinkCount() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

bool LogRouter::Write(const LogLine& line) {
    std::lock_guard lock(mutex_);
    for (auto& sink : sinks_) sink->Write(line);
    return !sinks_.empty();
}

void Log::Write(LogLevel level, std::string_view text) {
    const LogLine line{level, std::string(text)};
    bool written = t_router != nullptr && t_router->Write(line);
    // The call stands left of ||, so the process-wide sinks get the line even when the thread's
    // router has already written it.
    written = ProcessRouter().Write(line) || written;
    if (!written) {
        static std::mutex stderrMutex;
        std::lock_guard lock(stderrMutex);
        StderrLogSink().Write(line);
    }
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    ProcessRouter().AddSink(std::move(sink));
}
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    ProcessRouter().RemoveSink(sink);
}
void Log::ClearSinks() {
    ProcessRouter().ClearSinks();
}
size_t Log::SinkCount() {
    return ProcessRouter().SinkCount();
}
LogRouter* Log::ThreadRouter() {
    return t_router;
}
void Log::SetThreadRouter(LogRouter* router) {
    t_router = router;
}

ScopedLogCapture::ScopedLogCapture() : ScopedLogCapture(ProcessRouter()) {}
ScopedLogCapture::ScopedLogCapture(LogRouter& router)
    : router_(&router), sink_(std::make_shared<CaptureLogSink>()) {
    router_->AddSink(sink_);
}
ScopedLogCapture::~ScopedLogCapture() {
    // Removal compares pointers, so other sinks on the router stay; the router must outlive this
    // object.
    router_->RemoveSink(sink_);
}

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const auto& secret : secrets) {
        // An empty secret would be found at each position and the loop below would insert stars
        // without end.
        if (secret.empty()) continue;
        // The search resumes after the three stars just written, so a secret made of stars cannot
        // match its own mask again.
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
        // The '=' found may belong to a later parameter: in "?a&key=x" the first try takes "a&key"
        // and is dropped, then the '&' yields "key".
        if (name.find_first_of("?& \t\r\n") != std::string_view::npos) continue;
        size_t valueEnd = out.find_first_of("&# \t\r\n\"'", eq + 1);
        if (valueEnd == std::string::npos) valueEnd = out.size();
        // "?api_key=abc&x=1" becomes "?api_key=***&x=1"; an empty value is left empty.
        if (LooksSecretName(name) && valueEnd > eq + 1) {
            out.replace(eq + 1, valueEnd - eq - 1, "***");
        }
    }
    return out;
}

}  // namespace engine
