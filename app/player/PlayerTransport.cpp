/*
 * Turns the player's input lines into actions: host calls, keys, touches, mouse, typing,
 * orientation, screenshots and waits. Push queues numbered lines under a lock, and Apply takes
 * them out during a frame until the queue is empty or a wait begins. Each line goes through
 * ApplyLine, which returns an empty string or the reason for refusal, and Apply logs that reason
 * with the line's number. A wait ends when its frame time is reached and, if a network counter was
 * given, when no operation is under way or the cap has passed.
 */
#include "app/player/PlayerTransport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/core/Math.h"
#include "engine/data/Json.h"
#include "engine/input/KeyCode.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"

namespace companion {

namespace {

using engine::data::Json;

// Missing, non-numeric and non-finite members all give nullopt, so a caller that must tell
// "absent" from "wrong" has to check for the member itself.
std::optional<double> Number(const Json& line, const char* name) {
    const auto it = line.find(name);
    if (it == line.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Accepts only an array of exactly two finite numbers: [10, 20] is a point, [10] and [10, 20, 0]
// are not.
std::optional<engine::Vector2> Point(const Json& line, const char* name) {
    const auto it = line.find(name);
    if (it == line.end() || !it->is_array() || it->size() != 2) return std::nullopt;
    const Json& x = (*it)[0];
    const Json& y = (*it)[1];
    if (!x.is_number() || !y.is_number()) return std::nullopt;
    const double px = x.get<double>();
    const double py = y.get<double>();
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    return engine::Vector2{static_cast<float>(px), static_cast<float>(py)};
}

// Allows letters, digits, dot, underscore and hyphen, so the name can hold no path separator. The
// shortest accepted name is five characters, such as "a.png"; a leading dot and an upper-case
// ".PNG" are refused.
bool IsPlainPngName(const std::string& name) {
    if (name.size() < 5 || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain) return false;
    }
    return name.compare(name.size() - 4, 4, ".png") == 0;
}

std::optional<engine::ScreenOrientation> OrientationFromName(const std::string& name) {
    if (name == "portrait") return engine::ScreenOrientation::Portrait;
    if (name == "portrait-upside-down") return engine::ScreenOrientation::PortraitUpsideDown;
    if (name == "landscape-left") return engine::ScreenOrientation::LandscapeLeft;
    if (name == "landscape-right") return engine::ScreenOrientation::LandscapeRight;
    return std::nullopt;
}

// Empty on success, else the reason the mouse line was refused.
std::string ApplyMouseLine(const Json& line, const Json& kind, engine::ScriptedInput& input) {
    int button = 0;
    // The button is optional and defaults to left. It is checked for every kind of mouse line,
    // even a move or scroll that does not use it, and 1.0 is refused because it is not an integer.
    if (const auto it = line.find("button"); it != line.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 2)
            return "\"button\" must be 0 (left), 1 (right) or 2 (middle)";
        button = static_cast<int>(it->get<long long>());
    }
    // Comparing the JSON value with a text is simply false for other types, so a non-string kind
    // ends at the last message. It also means the get<std::string>() below runs only on a string.
    if (kind == "click" || kind == "move") {
        const std::optional<double> x = Number(line, "x");
        const std::optional<double> y = Number(line, "y");
        if (!x || !y) return "a mouse " + kind.get<std::string>() + " needs numbers \"x\" and \"y\"";
        const engine::Vector2 at{static_cast<float>(*x), static_cast<float>(*y)};
        if (kind == "click") {
            input.MouseClick(button, at);
        } else {
            input.MoveMouse(at);
        }
        return {};
    }
    if (kind == "drag") {
        const std::optional<engine::Vector2> from = Point(line, "from");
        const std::optional<engine::Vector2> to = Point(line, "to");
        const std::optional<double> seconds = Number(line, "seconds");
        if (!from || !to) return "a mouse drag needs \"from\" and \"to\" as [x, y]";
        if (!seconds || *seconds <= 0) return "a mouse drag needs \"seconds\" above 0";
        input.MouseDrag(button, *from, *to, static_cast<float>(*seconds));
        return {};
    }
    if (kind == "scroll") {
        const std::optional<double> y = Number(line, "y");
        // A missing "x" means no sideways scroll, but an "x" that is present and not a number
        // refuses the line instead of being read as 0.
        const std::optional<double> x = line.contains("x") ? Number(line, "x") : std::optional<double>(0.0);
        if (!x || !y) return "a mouse scroll needs a number \"y\" (and \"x\", if given, a number)";
        input.Scroll(engine::Vector2{static_cast<float>(*x), static_cast<float>(*y)});
        return {};
    }
    return "\"mouse\" must be \"click\", \"drag\", \"move\" or \"scroll\"";
}

}  // namespace

PlayerTransport::PlayerTransport(SendFunction send, engine::ScriptedInput& input,
                                 ScreenshotFunction screenshot)
    : send_(std::move(send)), input_(input), screenshot_(std::move(screenshot)) {}

void PlayerTransport::Push(std::string line, bool tooLong) {
    std::lock_guard lock(mutex_);
    // The number rises for every line pushed, blank and script lines included, so a logged number
    // matches the line's position in the input.
    lines_.push_back(Line{std::move(line), tooLong, ++received_});
}

void PlayerTransport::Close() {
    std::lock_guard lock(mutex_);
    // Closing discards nothing; lines already queued are still applied.
    closed_ = true;
}

bool PlayerTransport::Finished(double frameTime) const {
    std::lock_guard lock(mutex_);
    // Input that ends in a wait is not finished until Apply has ended that wait. Apply changes the
    // wait's fields without the lock, so call this on the thread that runs Apply.
    return closed_ && lines_.empty() && !waiting_ && frameTime >= resumeAt_;
}

// Until this is called there is no counter, and waits end on frame time alone.
void PlayerTransport::HoldWaitsWhile(std::function<std::size_t()> inFlight, double capSeconds) {
    inFlight_ = std::move(inFlight);
    holdCapSeconds_ = capSeconds;
}

// Asked once a wait's own seconds are over. It returns true while operations are under way, for at
// most the cap.
bool PlayerTransport::HeldByNetwork() {
    const std::size_t inFlight = inFlight_ ? inFlight_() : 0;
    if (inFlight == 0) {
        holdingSince_.reset();
        return false;
    }
    // Measured in real time because frame time may advance in fixed steps much faster than a
    // network answers. The start is kept across frames, so the cap covers the whole hold and not
    // one check.
    const auto now = std::chrono::steady_clock::now();
    if (!holdingSince_) holdingSince_ = now;
    if (now - *holdingSince_ < std::chrono::duration<double>(holdCapSeconds_)) return true;
    char cap[32];
    // "%g" prints a cap of 30 as "30", where std::to_string would give "30.000000".
    std::snprintf(cap, sizeof cap, "%g", holdCapSeconds_);
    engine::Log::Warning(std::string("A scripted wait ended after ") + cap + " s of real time with " +
                         std::to_string(inFlight) + " network operation(s) still under way");
    // Cleared so that the next wait gets the full cap again.
    holdingSince_.reset();
    return false;
}

void PlayerTransport::Apply(double frameTime) {
    for (;;) {
        if (waiting_) {
            // The order matters: the network is not asked until the wait's time is up, so the cap
            // does not start counting during the wait itself.
            if (frameTime < resumeAt_ || HeldByNetwork()) return;
            waiting_ = false;
        }
        Line line;
        {
            // The lock covers only the removal of one line. It is released before the line is
            // applied, so Push is not blocked while the callbacks run.
            std::lock_guard lock(mutex_);
            if (lines_.empty()) return;
            line = std::move(lines_.front());
            lines_.pop_front();
        }
        // A line that was too long is reported without being parsed. Any refused line is logged
        // and the loop goes on to the next one in the same frame.
        const std::string error = line.tooLong ? "longer than " + std::to_string(kMaxLineBytes) + " bytes"
                                               : ApplyLine(line.text, frameTime);
        if (!error.empty())
            engine::Log::Error("Input line " + std::to_string(line.number) + " ignored: " + error);
    }
}

std::string PlayerTransport::ApplyLine(std::string_view text, double frameTime) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    // Blank lines are accepted and do nothing.
    if (start == std::string_view::npos) return {};
    // A script's own words: they go to the log, so that it reads as the story the script tells.
    if (text[start] == '#') {
        std::string_view words = text.substr(start + 1);
        // For a bare "#" the search finds nothing and returns npos; taking the smaller of that and
        // the size leaves an empty text instead of removing more than there is. "#  hello" logs
        // "[script] hello".
        words.remove_prefix(std::min(words.find_first_not_of(" \t"), words.size()));
        engine::Log::Info("[script] " + std::string(words));
        return {};
    }
    engine::data::JsonLimits limits;
    limits.maxBytes = kMaxLineBytes;
    limits.maxDepth = 8;
    const engine::data::JsonParseResult parsed = engine::data::ParseJson(text, limits);
    if (!parsed.ok()) return "not JSON (" + parsed.error + ")";
    const Json& line = *parsed.value;
    if (!line.is_object()) return "not a JSON object";

    // Any one of the three members marks a host call, so an incomplete one gets its own message
    // below.
    const bool hostCall = line.contains("object") || line.contains("method") || line.contains("text");
    // A complete host call counts as one kind. {"wait": 1, "key": "A"} counts two and {} none, so
    // both are refused; members such as "x" or "seconds" are not counted.
    const int kinds = int(hostCall) + int(line.contains("key")) + int(line.contains("touch")) +
                      int(line.contains("mouse")) + int(line.contains("wait")) +
                      int(line.contains("orientation")) + int(line.contains("screenshot")) +
                      int(line.contains("type"));
    if (kinds != 1)
        return "expected exactly one of a host call (object, method, text), key, touch, mouse, wait, "
               "orientation, screenshot or type";

    if (hostCall) {
        const auto object = line.find("object");
        const auto method = line.find("method");
        const auto argument = line.find("text");
        // The types are checked before get_ref, which throws on a value that is not a string.
        if (object == line.end() || method == line.end() || argument == line.end() || !object->is_string() ||
            !method->is_string() || !argument->is_string())
            return "a host call needs \"object\", \"method\" and \"text\", all texts";
        // Only the object and method must be non-empty; an empty "text" is a valid argument.
        if (object->get_ref<const std::string&>().empty() || method->get_ref<const std::string&>().empty())
            return "a host call needs a non-empty \"object\" and \"method\"";
        send_(object->get<std::string>(), method->get<std::string>(), argument->get<std::string>());
        return {};
    }
    if (const auto key = line.find("key"); key != line.end()) {
        if (!key->is_string()) return "\"key\" must be a key name";
        const std::optional<engine::KeyCode> code =
            engine::KeyCodeFromName(key->get_ref<const std::string&>());
        if (!code) return "unknown key name";
        input_.KeyTap(*code);
        return {};
    }
    if (const auto touch = line.find("touch"); touch != line.end()) {
        if (*touch == "tap") {
            const std::optional<double> x = Number(line, "x");
            const std::optional<double> y = Number(line, "y");
            if (!x || !y) return "a tap needs numbers \"x\" and \"y\"";
            input_.Tap(engine::Vector2{static_cast<float>(*x), static_cast<float>(*y)});
            return {};
        }
        if (*touch == "drag") {
            const std::optional<engine::Vector2> from = Point(line, "from");
            const std::optional<engine::Vector2> to = Point(line, "to");
            const std::optional<double> seconds = Number(line, "seconds");
            if (!from || !to) return "a drag needs \"from\" and \"to\" as [x, y]";
            if (!seconds || *seconds <= 0) return "a drag needs \"seconds\" above 0";
            input_.Drag(*from, *to, static_cast<float>(*seconds));
            return {};
        }
        return "\"touch\" must be \"tap\" or \"drag\"";
    }
    if (const auto typed = line.find("type"); typed != line.end()) {
        if (!typed->is_string()) return "\"type\" must be a text";
        input_.Type(typed->get<std::string>());
        return {};
    }
    if (const auto shot = line.find("screenshot"); shot != line.end()) {
        if (!shot->is_string() || !IsPlainPngName(shot->get_ref<const std::string&>()))
            return "\"screenshot\" must be a plain file name ending in .png";
        // Without a screenshot function the line is accepted and has no effect.
        if (screenshot_) screenshot_(shot->get<std::string>());
        return {};
    }
    if (const auto orientation = line.find("orientation"); orientation != line.end()) {
        // get<std::string>() would throw on a non-string, so such a value takes the same path as
        // an unknown name.
        const std::optional<engine::ScreenOrientation> o =
            orientation->is_string() ? OrientationFromName(orientation->get<std::string>()) : std::nullopt;
        if (!o)
            return "\"orientation\" must be portrait, landscape-left, landscape-right or "
                   "portrait-upside-down";
        engine::Screen::TurnDevice(*o);
        return {};
    }
    if (const auto mouse = line.find("mouse"); mouse != line.end()) {
        if (!mousePresent_) return "this device has no mouse (run with --mouse, or as the editor)";
        return ApplyMouseLine(line, *mouse, input_);
    }
    // Exactly one kind is present and the others have returned above, so this line is a wait.
    const std::optional<double> seconds = Number(line, "wait");
    if (!seconds || *seconds < 0) return "\"wait\" must be a number of seconds, 0 or more";
    // The wait counts from the frame that applies the line: at frame time 12.5, a wait of 2
    // resumes at 14.5. A wait of 0 can end within the same frame, unless network operations hold
    // it.
    resumeAt_ = frameTime + *seconds;
    waiting_ = true;
    return {};
}

std::string PlayerTransport::EventLine(std::string_view text) {
    Json line = Json::object();
    // The event goes in as a JSON string even when it is JSON itself, so quotes and line breaks
    // inside it are escaped and a reader gets the exact text back.
    line["event"] = std::string(text);
    return engine::data::DumpJson(line);
}

}  // namespace companion
