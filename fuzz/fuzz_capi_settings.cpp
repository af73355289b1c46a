// The settings text a host passes to companion_create, read as the C API reads it (the capped reader, then
// the settings' members by name): any text is refused with an error or fills settings without throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/data/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const engine::data::JsonParseResult parsed = engine::data::ParseJson(text);
    if (!parsed.ok()) {
        if (parsed.error.empty()) std::abort();
        return 0;
    }
    if (!parsed.value->is_object()) return 0;
    engine::Settings settings;
    engine::data::FromJsonValue(*parsed.value, settings);
    // Whatever was read writes out again (secrets excepted) without throwing.
    (void)engine::data::WriteJson(settings);
    return 0;
}
