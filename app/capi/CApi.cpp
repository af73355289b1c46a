// The C API over companion::Companion. Every entry catches everything: no C++ exception reaches a C host.
#include "app/capi/companion.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/Companion.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"

// What the opaque C handle points to. It owns the Companion, so deleting the handle ends the
// module.
struct companion_s {
    std::unique_ptr<companion::Companion> core;
};

namespace {

// Removes every slash at the end: "base//" becomes "base", and a text of slashes alone becomes
// empty.
void StripTrailingSlashes(std::string& url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
}

// Defaults and environment, then the host's members on top. False (logged) when the text is no JSON object.
bool ReadSettings(const char* json, engine::Settings& settings) {
    // The base values are loaded first so that the host's members can override them. With no JSON
    // text they are returned just as loaded.
    settings = engine::Settings::Load();
    if (!json) return true;
    const engine::data::JsonParseResult parsed = engine::data::ParseJson(json);
    if (!parsed.ok()) {
        engine::Log::Error("companion_create: the settings are not valid JSON (" + parsed.error + ")");
        return false;
    }
    // Valid JSON is not enough: "[]" or "5" parses but has no members to apply.
    if (!parsed.value->is_object()) {
        engine::Log::Error("companion_create: the settings are not a JSON object");
        return false;
    }
    engine::data::FromJsonValue(*parsed.value, settings);
    // This follows the merge, so it covers values from the host as well as those kept from the
    // loaded settings.
    StripTrailingSlashes(settings.costumeServiceBaseUrl);
    StripTrailingSlashes(settings.feedbackBaseUrl);
    StripTrailingSlashes(settings.contentStorageBase);
    return true;
}

// Call this only inside a catch block, since it reads the exception being handled.
void LogFailure(std::string_view entry) noexcept {
    try {
        const std::exception_ptr failure = std::current_exception();
        std::string reason = "unknown error";
        try {
            // Rethrowing is the way to reach the message of an exception caught by "...". One not
            // derived from std::exception keeps "unknown error".
            if (failure) std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        // Building the text can itself throw, for instance when memory is short. The outer catch
        // swallows that, because an exception leaving a noexcept function ends the process.
        engine::Log::Error(std::string(entry) + " failed: " + reason);
    } catch (...) {
    }
}

int ToCLevel(engine::LogLevel level) {
    switch (level) {
        case engine::LogLevel::Info:
            return COMPANION_LOG_INFO;
        case engine::LogLevel::Warning:
            return COMPANION_LOG_WARNING;
        case engine::LogLevel::Error:
            return COMPANION_LOG_ERROR;
    }
    // Reached only by a value outside the enumeration, which is reported as an error rather than
    // lost.
    return COMPANION_LOG_ERROR;
}

}  // namespace

extern "C" {

companion_t* companion_create(const char* settings_json_or_null) {
    try {
        companion::CompanionOptions options;
        if (!ReadSettings(settings_json_or_null, options.settings)) return nullptr;
        // The smart pointer frees the handle if the Companion's constructor throws; ownership
        // passes to the host only on the release below.
        auto handle = std::make_unique<companion_s>();
        handle->core = std::make_unique<companion::Companion>(std::move(options));
        return handle.release();
    } catch (...) {
        LogFailure("companion_create");
        return nullptr;
    }
}

void companion_destroy(companion_t* companion) {
    if (!companion) return;
    try {
        delete companion;
    } catch (...) {
        LogFailure("companion_destroy");
    }
}

int companion_send(companion_t* companion, const char* object, const char* method, const char* text) {
    if (!companion || !object || !method || !text) return COMPANION_INVALID_ARGUMENT;
    try {
        // The three texts are copied into strings here, so the host may free its buffers as soon
        // as the call returns.
        companion->core->Send(object, method, text);
        return COMPANION_OK;
    } catch (...) {
        LogFailure("companion_send");
        return COMPANION_FAILED;
    }
}

void companion_set_event_callback(companion_t* companion, companion_event_callback callback, void* user) {
    if (!companion) return;
    try {
        if (!callback) {
            companion->core->SetEventCallback(nullptr);
            return;
        }
        companion->core->SetEventCallback([callback, user](std::string_view text) {
            // A string_view need not end in NUL, so C gets a terminated copy. The pointer is valid
            // only during the callback; a host that keeps the text must copy it.
            const std::string terminated(text);
            callback(terminated.c_str(), user);
        });
    } catch (...) {
        LogFailure("companion_set_event_callback");
    }
}

void companion_set_log_callback(companion_t* companion, companion_log_callback callback, void* user) {
    if (!companion) return;
    try {
        if (!callback) {
            companion->core->SetLogCallback(nullptr);
            return;
        }
        // The user pointer is stored as given and handed back with each line, so it must stay
        // valid until the callback is replaced or the module destroyed.
        companion->core->SetLogCallback([callback, user](engine::LogLevel level, std::string_view text) {
            const std::string terminated(text);
            callback(ToCLevel(level), terminated.c_str(), user);
        });
    } catch (...) {
        LogFailure("companion_set_log_callback");
    }
}

void companion_tick(companion_t* companion) {
    if (!companion) return;
    try {
        companion->core->Tick();
    } catch (...) {
        LogFailure("companion_tick");
    }
}

void companion_tick_for(companion_t* companion, double seconds) {
    // The finite test is needed for NaN, which would pass "seconds <= 0" as false. Infinity is
    // stopped here too.
    if (!companion || !std::isfinite(seconds) || seconds <= 0) return;
    try {
        companion->core->world().Step(seconds);
    } catch (...) {
        LogFailure("companion_tick_for");
    }
}

long long companion_frame_count(const companion_t* companion) {
    // NULL reads as zero frames; there is no separate error value.
    if (!companion) return 0;
    return static_cast<long long>(companion->core->world().time().frameCount);
}

}  // extern "C"
