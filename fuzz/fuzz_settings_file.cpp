// The settings file, read the way start-up reads it: any file text leaves valid settings (defaults where
// the file says nothing usable), with base URLs free of trailing slashes and a positive stall time.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/Settings.h"
#include "engine/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool quiet = (engine::Log::ClearSinks(), true);
    (void)quiet;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz-settings-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const engine::Settings settings = engine::Settings::Load(file, none);
    for (const std::string* url :
         {&settings.costumeServiceBaseUrl, &settings.feedbackBaseUrl, &settings.contentStorageBase}) {
        if (!url->empty() && url->back() == '/') std::abort();
    }
    if (settings.httpStallSeconds < 1) std::abort();
    return 0;
}
