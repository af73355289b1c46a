/*
 * Builds the configuration in layers and keeps one current copy per world. Load starts from the
 * field defaults, lets a JSON file and then environment variables overwrite them, and normalises
 * the result last so that the rules hold whichever source a value came from. Current and
 * SetCurrent share a mutex-guarded slot that is filled on first use. The folder methods work out
 * fallbacks at the time of the call, so an empty field stays empty in the record itself.
 */
#include "engine/data/Settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

#include "engine/core/World.h"
#include "engine/data/Record.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

// An empty value means nothing has been set or loaded yet; that is what makes Current() call Load.
// Both members are touched only with the mutex held.
struct CurrentSettings {
    std::mutex mutex;
    std::optional<Settings> value;
};

// The default argument is evaluated at each call, so the slot follows whichever world is current
// at that moment.
CurrentSettings& Slot(World* world = World::Current()) {
    if (world) return world->Service<CurrentSettings>();
    static CurrentSettings detached;  // outside any world
    return detached;
}

// Tries the variable, then HOME, then the temporary folder. With XDG_CACHE_HOME=/var/c the cache
// is /var/c/companion; without it and with HOME=/home/u it is /home/u/.cache/companion.
std::filesystem::path XdgFolder(const Settings::Environment& environment, const char* variable,
                                const char* homeRelative) {
    // The XDG rules ignore relative values.
    if (auto value = environment(variable); value && !value->empty() && value->front() == '/') {
        return std::filesystem::path(*value) / "companion";
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / homeRelative / "companion";
    }
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    // The last part of homeRelative keeps the two folders apart here: ".local/share" ends in
    // companion/share and ".cache" in companion/.cache.
    return temp / "companion" / std::filesystem::path(homeRelative).filename();
}

void StripTrailingSlashes(std::string& url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
}

// Each failure returns before settings is touched, so the caller carries on with what it had.
void ReadFile(Settings& settings, const std::filesystem::path& file) {
    const std::string where = "Settings file " + file.string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        Log::Warning(where + " not found; using defaults");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked after reading because a stream that failed to open simply yields an empty text,
    // which would otherwise be reported as bad JSON. bad() catches a read that broke off midway.
    if (!in.is_open() || in.bad()) {
        Log::Error(where + " could not be read; using defaults");
        return;
    }
    // Parsed in full before anything is applied, so a bad file leaves every default in place.
    data::JsonParseResult parsed = data::ParseJson(text);
    if (!parsed.ok()) {
        Log::Error(where + " is not valid JSON (" + parsed.error + "); using defaults");
        return;
    }
    // A text such as [1, 2] is valid JSON but has no members to match with fields.
    if (!parsed.value->is_object()) {
        Log::Error(where + " does not hold a JSON object; using defaults");
        return;
    }
    data::FromJsonValue(*parsed.value, settings);
    Log::Info(where + " read");
}

// Derives each variable's name from the field's own name, so a field added to ENGINE_FIELDS needs
// no code here as long as its type fits one of the branches.
void ReadEnvironment(Settings& settings, const Settings::Environment& environment) {
    data::VisitFields(settings, [&environment](std::string_view name, auto& member) {
        const std::optional<std::string> value = environment(Settings::EnvironmentName(name));
        // An empty variable counts as unset, so it cannot blank out a value that came from the
        // file.
        if (!value || value->empty()) return;
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, data::Secret>) {
            member = data::Secret(*value);
        } else if constexpr (std::is_same_v<Member, long>) {
            long parsed = 0;
            const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), parsed);
            // from_chars stops at the first character it cannot use, so the end check is what
            // rejects "15s". A number too large for long comes back as an error. The member keeps
            // its earlier value in both cases.
            if (error != std::errc() || end != value->data() + value->size()) {
                Log::Warning(Settings::EnvironmentName(name) + " is not a whole number; ignored");
                return;
            }
            member = parsed;
        } else {
            // A field of another type stops the build here instead of being passed over silently.
            static_assert(
                std::is_same_v<Member, std::string> || std::is_same_v<Member, std::filesystem::path>,
                "settings from the environment are texts");
            member = Member(*value);
        }
    });
}

}  // namespace

std::optional<std::string> Settings::SystemEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

Settings Settings::Load(const std::optional<std::filesystem::path>& file) {
    return Load(file, SystemEnvironment);
}

Settings Settings::Load(const std::optional<std::filesystem::path>& file, const Environment& environment) {
    Settings settings;
    // The member initialisers used the process environment; these two are computed again so that a
    // lookup passed in by the caller decides them. This must come before ReadFile, or it would
    // overwrite folders named in the file.
    settings.dataFolder = DefaultDataFolder(environment);
    settings.cacheFolder = DefaultCacheFolder(environment);
    if (file) ReadFile(settings, *file);
    ReadEnvironment(settings, environment);
    // Runs after both sources, so 0 or -5 from either one becomes 1.
    settings.httpStallSeconds = std::max(1L, settings.httpStallSeconds);
    StripTrailingSlashes(settings.costumeServiceBaseUrl);
    StripTrailingSlashes(settings.feedbackBaseUrl);
    StripTrailingSlashes(settings.contentStorageBase);
    return settings;
}

// Puts an underscore before a capital that follows a lower-case letter or a digit. A run of
// capitals stays together: "baseURL" gives COMPANION_BASE_URL.
std::string Settings::EnvironmentName(std::string_view field) {
    std::string name = "COMPANION_";
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char may hold.
        const auto c = static_cast<unsigned char>(field[i]);
        const bool wordStart = i > 0 && std::isupper(c) &&
                               (std::islower(static_cast<unsigned char>(field[i - 1])) ||
                                std::isdigit(static_cast<unsigned char>(field[i - 1])));
        if (wordStart) name += '_';
        name += static_cast<char>(std::toupper(c));
    }
    return name;
}

std::filesystem::path Settings::DefaultDataFolder(const Environment& environment) {
    return XdgFolder(environment, "XDG_DATA_HOME", ".local/share");
}

std::filesystem::path Settings::DefaultCacheFolder(const Environment& environment) {
    return XdgFolder(environment, "XDG_CACHE_HOME", ".cache");
}

Settings Settings::Current() {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Loads with the mutex held, so two first callers do not both load. The mutex is not
    // recursive: nothing that Load calls may ask for this slot's settings.
    if (!slot.value) slot.value = Load();
    return *slot.value;
}

Settings Settings::Current(World& world) {
    auto& slot = Slot(&world);
    std::lock_guard lock(slot.mutex);
    if (!slot.value) slot.value = Load();
    return *slot.value;
}

// Calling this before the first Current() fills the slot, so the implicit Load never runs for it.
void Settings::SetCurrent(Settings settings) {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.value = std::move(settings);
}

std::filesystem::path Settings::EmbeddedContentFolder() const {
    std::filesystem::path folder = embeddedContentFolder;
    if (folder.empty()) {
#ifdef COMPANION_CONTENT_DIR
        folder = COMPANION_CONTENT_DIR;
#else
        folder = "content";
#endif
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    // Normalising works on the text alone, so the folder need not exist. If no absolute path can
    // be formed, the relative one is returned.
    return (ec ? folder : absolute).lexically_normal();
}

std::string Settings::ContentStorageBase() const {
    std::string base = contentStorageBase;
    if (base.empty()) base = "file://" + (EmbeddedContentFolder() / "storage").generic_string();
    StripTrailingSlashes(base);
    return base;
}

std::filesystem::path Settings::ReadOnlyAssetFolder() const {
    return readOnlyAssetFolder.empty() ? EmbeddedContentFolder() / "app" : readOnlyAssetFolder;
}

std::filesystem::path Settings::EnvFilePath() const {
    return ReadOnlyAssetFolder() / ".env";
}

// Tries the second folder even when the first fails, so one call logs both problems. A folder that
// already exists is no error, so calling again is harmless.
bool Settings::EnsureFolders() const {
    bool ok = true;
    for (const std::filesystem::path& folder : {dataFolder, cacheFolder}) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            Log::Error("Could not create folder " + folder.string() + ": " + ec.message());
            ok = false;
        }
    }
    return ok;
}

}  // namespace engine
