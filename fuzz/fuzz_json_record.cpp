// Reads outside text as a record, the way host messages and service replies are read, and checks that
// whatever is read writes out and reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Record.h"

namespace {

struct Entry {
    int id = 0;
    std::int64_t user_id = 0;
    // Holds 0 to 255 only, so a larger JSON number such as 300 has no exact value here.
    std::uint8_t part = 0;
    std::string name;
    std::optional<std::string> note;
    ENGINE_FIELDS(id, user_id, part, name, note)
};

// Mixes plain, optional, nested and free-form members so that one input can reach many of the
// reader's conversions.
struct Message {
    bool success = false;
    std::optional<std::string> message;
    std::vector<Entry> data;
    std::optional<Entry> first;
    std::vector<std::vector<float>> grid;
    double score = 0;
    engine::Vector3 position;
    engine::Color tint;
    engine::data::Json extra;
    ENGINE_FIELDS(success, message, data, first, grid, score, position, tint, extra)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const auto read = engine::data::ReadJson<Message>(text);
    if (!read.ok()) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    // The baseline is this first output rather than the input, whose spacing or key order may
    // differ from what the writer gives.
    const std::string compact = engine::data::WriteJson(read.value);
    const std::string indented = engine::data::WriteJson(read.value, engine::data::JsonStyle::Indented);
    const auto again = engine::data::ReadJson<Message>(compact);
    const auto againIndented = engine::data::ReadJson<Message>(indented);
    if (!again.ok() || engine::data::WriteJson(again.value) != compact) std::abort();
    // The indented text is read back but rewritten compactly, so both layouts must lead to the
    // same compact string and whitespace alone cannot count as a mismatch.
    if (!againIndented.ok() || engine::data::WriteJson(againIndented.value) != compact) std::abort();
    return 0;
}
