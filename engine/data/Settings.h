#pragma once
// The deployment's configuration: where the services and the content live, the voice service's
// credentials, and the local folders. Sources, later ones winning: the defaults below, a JSON settings
// file (members named like the fields), then environment variables COMPANION_<FIELD_IN_UPPER_SNAKE_CASE>
// (COMPANION_COSTUME_SERVICE_BASE_URL, ...). Every default works on a fresh machine: content from the
// embedded folder, services on loopback. Secrets are never logged and never written back out.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/RecordFields.h"
#include "engine/data/Secret.h"

namespace engine {

class World;

struct Settings {
    // Base URLs are scheme and host without a trailing slash; Load strips one.
    std::string costumeServiceBaseUrl = "http://127.0.0.1:8787";
    std::string feedbackBaseUrl = "http://127.0.0.1:8787";
    // Empty: the embedded content's "storage" folder, as a file:// URL (see ContentStorageBase()).
    std::string contentStorageBase;
    // Empty: the folder the build embedded (COMPANION_CONTENT_DIR), else "content" in the working folder.
    // It holds "storage" (laid out as the content storage serves it) and "app" (the read-only asset folder).
    std::filesystem::path embeddedContentFolder;
    // Host (and port) of the voice AI service; loopback so that nothing leaves the machine unconfigured.
    std::string voiceServiceHost = "127.0.0.1:8790";
    data::Secret voiceApiKey;
    std::string voiceConfigId;
    // A further trusted certificate (PEM) for the voice socket, beside the system store: the reference
    // voice service's development certificate. Empty: the system store alone.
    std::filesystem::path voiceServiceCaFile;
    // "play": the voice socket's replies are acted on (their audio played on the companion, their texts
    // shown in the chat transcript); anything else: they are only logged.
    std::string voiceReplies;
    std::string supportEmail = "support@example.com";
    std::string webMailPage = "https://mail.google.com/mail/";
    // Fully qualified name of the host app's view-manager class (the Android bridge's target).
    std::string hostBridgeClass = "com.companion.host.CompanionViewManager";
    // Where a recorded utterance may be uploaded, and the upload's bearer key.
    std::string uploadAddress = "http://127.0.0.1:8787/upload";
    data::Secret uploadApiKey;
    // Writable folders; the defaults follow the XDG base directories.
    std::filesystem::path dataFolder = DefaultDataFolder(SystemEnvironment);
    std::filesystem::path cacheFolder = DefaultCacheFolder(SystemEnvironment);
    // Files shipped with the app (built-in scenes, the ".env" file). Empty: the embedded "app" folder.
    std::filesystem::path readOnlyAssetFolder;
    // Where gallery albums are folders. Empty: the XDG pictures folder (see Gallery::Folder).
    std::filesystem::path galleryFolder;
    // Seconds a connect, or an HTTP transfer that moves no bytes, may take before it fails and is
    // reported (a peer that accepts and never answers, a download that stalls midway). Below 1: 1.
    long httpStallSeconds = 15;

    ENGINE_FIELDS(costumeServiceBaseUrl, feedbackBaseUrl, contentStorageBase, embeddedContentFolder,
                  voiceServiceHost, voiceApiKey, voiceConfigId, voiceServiceCaFile, voiceReplies,
                  supportEmail, webMailPage, hostBridgeClass, uploadAddress, uploadApiKey, dataFolder,
                  cacheFolder, readOnlyAssetFolder, galleryFolder, httpStallSeconds)

    // Looks a variable up; nullopt when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    static std::optional<std::string> SystemEnvironment(const std::string& name);

    // Problems (missing or unreadable file, bad JSON) are logged with the file's path and the defaults
    // kept. Empty environment values are ignored.
    static Settings Load(const std::optional<std::filesystem::path>& file = std::nullopt);
    static Settings Load(const std::optional<std::filesystem::path>& file, const Environment& environment);

    // "costumeServiceBaseUrl" -> "COMPANION_COSTUME_SERVICE_BASE_URL".
    static std::string EnvironmentName(std::string_view field);

    // $XDG_DATA_HOME/companion or ~/.local/share/companion; $XDG_CACHE_HOME/companion or ~/.cache/companion.
    static std::filesystem::path DefaultDataFolder(const Environment& environment);
    static std::filesystem::path DefaultCacheFolder(const Environment& environment);

    // The current world's settings (each world has its own). Until SetCurrent is called, Current() is
    // Load() without a file.
    // Returns a copy so that a later SetCurrent never leaves a caller with a dangling reference.
    static Settings Current();
    static void SetCurrent(Settings settings);
    static Settings Current(World& world);  // that world's, whether or not it is the current one

    // Absolute path of the embedded content folder.
    std::filesystem::path EmbeddedContentFolder() const;
    // contentStorageBase, or "file://" + the embedded content folder; never with a trailing slash.
    std::string ContentStorageBase() const;
    std::filesystem::path ReadOnlyAssetFolder() const;
    // The ".env" file in the read-only asset folder.
    std::filesystem::path EnvFilePath() const;
    // Creates the data and cache folders; logs and returns false when that fails.
    bool EnsureFolders() const;
};

}  // namespace engine
