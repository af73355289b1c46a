// The content catalogue file as the storage (or anyone between) may serve it: every text is either refused
// with an error or gives a catalogue whose bundle paths stay inside the storage and whose assets all name
// a listed bundle and known dependencies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/content/CatalogueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto catalogue = engine::CatalogueFile::Parse(text, error);
    if (!catalogue) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::set<std::string_view> bundles, keys;
    for (const auto& b : catalogue->bundles()) {
        if (!engine::CatalogueFile::IsSafeBundlePath(b.path)) std::abort();
        bundles.insert(b.path);
    }
    for (const auto& a : catalogue->assets()) keys.insert(a.key);
    for (const auto& a : catalogue->assets()) {
        if (!bundles.count(a.bundle)) std::abort();
        for (const auto& d : a.dependencies)
            if (!keys.count(d)) std::abort();
    }
    return 0;
}
