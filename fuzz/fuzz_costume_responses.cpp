// Reads outside text the way the costume service client reads the equipped-item and purchased-equipments
// replies: every text gives exactly one clean outcome, an object gives the record the plain record reader
// gives, and a record that was read writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Record.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"

namespace {

template <class T>
void Check(const ParsedServiceResponse<T>& parsed, std::string_view text) {
    using Outcome = typename ParsedServiceResponse<T>::Outcome;
    switch (parsed.outcome) {
        case Outcome::Empty:
            if (!text.empty() || parsed.record) std::abort();
            return;
        case Outcome::Invalid:
            if (parsed.error.empty() || parsed.record || engine::data::ReadJson<T>(text).ok()) std::abort();
            return;
        case Outcome::Null:
            if (parsed.record || !parsed.error.empty()) std::abort();
            return;
        case Outcome::Parsed:
            break;
    }
    if (!parsed.record || !parsed.error.empty()) std::abort();
    const auto direct = engine::data::ReadJson<T>(text);
    if (!direct.ok() || !(direct.value == *parsed.record)) std::abort();
    T record = *parsed.record;
    const std::string written = engine::data::WriteJson(record);
    const auto again = engine::data::ReadJson<T>(written);
    if (!again.ok()) std::abort();
    if (!record.data) record.data.emplace();  // an absent list is written as []
    if (!(again.value == record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Check(ReceivingCostumeDataFromServer::ParseCostumeResponse(text), text);
    Check(ReceivingCostumeDataFromServer::ParsePurchasedResponse(text), text);
    return 0;
}
